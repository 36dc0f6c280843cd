#include "platform/Libraries.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/Paths.h"

namespace stowlark {

std::string LibraryPath(std::string_view name) {
    if (!name.empty() && name.front() == PathDelim) return std::string(name);
    return ProgramFolder() + std::string(name);
}

namespace {

// Whether a 64-bit shared object's file holds every part that its headers place in it. The
// loader maps the parts without looking and dies of a bus error on the first missing page,
// so a half-copied library must be turned away before it is loaded. Files that are no such
// object are left to the loader, which refuses them by itself.
bool HoldsItsSegments(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return true;
    const auto size = static_cast<uint64_t>(file.tellg());
    Elf64_Ehdr header;
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return true;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return true;
    if (header.e_phentsize != sizeof(Elf64_Phdr)) return true;
    if (header.e_phoff > size ||
        uint64_t{header.e_phnum} * sizeof(Elf64_Phdr) > size - header.e_phoff)
        return false;
    file.seekg(static_cast<std::streamoff>(header.e_phoff));
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        if (!file.read(reinterpret_cast<char*>(&segment), sizeof segment)) return false;
        if (segment.p_type == PT_LOAD &&
            (segment.p_offset > size || segment.p_filesz > size - segment.p_offset))
            return false;
    }
    return true;
}

}  // namespace

LibraryHandle LoadLibraryFile(std::string_view name, std::string* error) {
    const std::string path = LibraryPath(name);
    if (!HoldsItsSegments(path)) {
        if (error) *error = path + ": the file is damaged (shorter than its headers say)";
        return nullptr;
    }
    // A path always holds a '/', so the loader never searches for it.
    LibraryHandle library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && error) {
        const char* reason = ::dlerror();
        *error = reason ? reason : "";
    }
    return library;
}

void* FindEntryPoint(LibraryHandle library, const char* name) {
    return library ? ::dlsym(library, name) : nullptr;
}

bool FreeLibraryFile(LibraryHandle library) {
    return !library || ::dlclose(library) == 0;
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
