#include "platform/Libraries.h"

#include <dlfcn.h>

#include "platform/Paths.h"

namespace stowlark {

std::string LibraryPath(std::string_view name) {
    if (!name.empty() && name.front() == PathDelim) return std::string(name);
    return ProgramFolder() + std::string(name);
}

LibraryHandle LoadLibraryFile(std::string_view name, std::string* error) {
    // A path always holds a '/', so the loader never searches for it.
    LibraryHandle library = ::dlopen(LibraryPath(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* reason = ::dlerror();
        *error = reason ? reason : "";
    }
    return library;
}

void* FindEntryPoint(LibraryHandle library, const char* name) {
    return library ? ::dlsym(library, name) : nullptr;
}

void FreeLibraryFile(LibraryHandle library) {
    if (library) ::dlclose(library);
}

}  // namespace stowlark
