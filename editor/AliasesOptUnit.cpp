#include "editor/AliasesOptUnit.h"

namespace stowlark {

void ShowGroupOptions(const std::string&) {}

}  // namespace stowlark
