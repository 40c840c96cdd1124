// Paths of the generated resource files, which the build writes beside the
// test program.
#pragma once

#include <string>

std::string program_folder_file(const std::string& name);
