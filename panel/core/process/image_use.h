// Whether an executable file is in use as a running program's image, asked
// of the file itself: a program's image cannot be opened for writing while
// any process runs from it. One open costs far less than listing every
// process of a busy machine, so the status poll asks this first.
#pragma once

#include <string>

namespace panel {

enum class ImageUse {
    Free,     // no process runs from it (or there is no such file)
    Busy,     // something holds it: a process runs from it, or a program has it open
    Unknown,  // the file may not be opened for writing (rights): no answer
};

ImageUse ProbeImageUse(const std::wstring& image_path);

}  // namespace panel
