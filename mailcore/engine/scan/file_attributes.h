// The operating system's file attribute bits as the scans report them.
#pragma once

#include <cstdint>

enum file_attribute_bits : uint32_t {
    FA_READONLY = 0x01,
    FA_HIDDEN = 0x02,
    FA_SYSTEM = 0x04,
    FA_VOLUME_LABEL = 0x08,
    FA_DIRECTORY = 0x10,
    FA_ARCHIVE = 0x20,
    FA_DEVICE = 0x40,
    FA_OFFLINE = 0x1000,
};
