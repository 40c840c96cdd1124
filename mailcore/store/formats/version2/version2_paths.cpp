/*
 * Works on path text alone: finds where the file name starts, tests it for a dot, and builds a
 * partner path by keeping the stem and replacing the extension.
 */
#include <cstring>

#include "mailcore/store/formats/version2/version2_layout.h"

namespace {

const char* extension_dot(const char* path) {
    const char* name = v2_file_part(path);
    return strrchr(name, '.');
}

}  // namespace

const char* v2_file_part(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

bool v2_has_extension(const char* path) { return extension_dot(path) != nullptr; }

char* v2_sibling_path(char* out, size_t size, const char* path, const char* extension) {
    const char* dot = extension_dot(path);
    size_t stem = dot ? static_cast<size_t>(dot - path) : strlen(path);
    if (stem + strlen(extension) + 1 > size) {
        if (size) out[0] = '\0';
        return nullptr;
    }
    // The stem length is already fixed and memmove tolerates overlap, so out may be the same
    // buffer as path.
    memmove(out, path, stem);
    strcpy(out + stem, extension);
    return out;
}
