// The language of the main window's texts.
#pragma once

#include <string>

namespace stowlark {

// "ENGLISH": the texts TranslateMainForm sets.
std::string GetLanguageName();

}  // namespace stowlark
