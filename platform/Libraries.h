// Shared libraries loaded while the program runs: its companion libraries and plug-ins. A
// bare or relative file name is looked for in the program's folder only, never in the
// working folder or the system's search path, so that nothing else can stand in for them.
#pragma once

#include <string>
#include <string_view>

namespace stowlark {

using LibraryHandle = void*;

// The path a library's file name stands for: an absolute path as it is, anything else
// inside the program's folder.
std::string LibraryPath(std::string_view name);

// Loads the library (every symbol resolved now, none shared with other libraries); loading
// one that is loaded already adds a reference and gives the same handle. Null when it
// cannot be loaded; error, when given, then holds the loader's reason.
LibraryHandle LoadLibraryFile(std::string_view name, std::string* error = nullptr);
// The address of an exported name; null when the library has none.
void* FindEntryPoint(LibraryHandle library, const char* name);
// Gives back one reference; the library is unloaded with its last one. False when the loader
// refused (the reference stays held); nothing to give back for null.
bool FreeLibraryFile(LibraryHandle library);
// The path of the file a loaded library came from; empty when the handle is no library that
// is loaded (any value may be asked about: it is compared, never followed).
std::string LibraryFile(LibraryHandle library);

}  // namespace stowlark
