// Paths of the generated resource files, which the build writes beside the
// test program, and items read as byte strings.
#pragma once

#include <string>

std::string program_folder_file(const std::string& name);

struct resource_file;
// The whole item as bytes, or "<null>" when the reader gives none.
std::string item_bytes(int item, unsigned type, resource_file* file);
