#include "platform/Libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <vector>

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

std::string LibraryFile(LibraryHandle library) {
    if (!library) return {};
    // The loaded objects' paths first: the loader is not entered again while it lists them.
    std::vector<std::string> loaded;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* list) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(list)->emplace_back(info->dlpi_name);
            return 0;
        },
        &loaded);
    for (const std::string& path : loaded) {
        // Asking without loading gives the object's handle and a reference to give back.
        LibraryHandle handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle) continue;
        ::dlclose(handle);
        if (handle == library) return path;
    }
    return {};
}

}  // namespace stowlark
