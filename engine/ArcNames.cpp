#include "engine/ArcNames.h"

#include "engine/AppOptions.h"

namespace stowlark {

std::string ArcExtension() {
    auto ini = OpenIni(IniFileName.empty() ? DefaultIniFileName() : IniFileName);
    std::string ext = "." + ini->readString("Parameters", "ArcExtension", "zip");
    CloseIni(ini);
    return ext == "." ? ".zip" : ext;
}

}  // namespace stowlark
