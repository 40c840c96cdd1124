// The version-2 folder format as a format module (slot 1, the default for new
// folders): folders are .ZFM/.ZFI pairs in the location directory; messages
// are appended, read up to their Ctrl+Z, marked deleted in the index and
// squeezed out by compaction when a closed folder has enough deleted bytes.
#pragma once

#include "mailcore/store/formats/format_module.h"

constexpr const char* kV2DisplayName = "Zephrin Mail v2.x";

// Registration (format_module_register): fills the block for location 0 and
// makes an instance (the location directory) for every location.
int fpv2_register(format_module_host* host, format_module* out, const char* location_directory,
                  int location_index, void** instance_out);

// The folder id stored in a master file's header; 1/0.
int fpv2_get_folder_id(const char* master_path, char* id_out, int size);
