#include <windows.h>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/engine/services/services_table.h"
#include "mailcore/engine/startup/core_state.h"
#include "mailcore/engine/window/font_item.h"

namespace {

constexpr int kListFontItem = 2;
constexpr int kDialogFontItem = 10;
constexpr unsigned kAnyType = 0xFFFF;

// The fonts are made once from the resource data file and kept for the life
// of the process: loaded code holds on to the handles it was given.
HFONT font_from_item(int item) {
    font_spec spec{};
    if (!read_resource_item(item, kAnyType, &spec, sizeof spec, nullptr)) return nullptr;
    return create_font_from_spec(&spec);
}

HFONT cached_font(int item) {
    static HFONT list_font = font_from_item(kListFontItem);
    static HFONT dialog_font = font_from_item(kDialogFontItem);
    return item == kListFontItem ? list_font : dialog_font;
}

char* text(const char* value) { return const_cast<char*>(value); }

}  // namespace

char* SERVICE_CALL get_core_variable(int32_t index) {
    switch (index) {
    case CORE_VAR_HOST_NAME:
        return text(current_core_config().myname);
    case CORE_VAR_LIST_FONT:
        return reinterpret_cast<char*>(cached_font(kListFontItem));
    case CORE_VAR_ROBOT_NAME:
        return text(local_mail_config().robot_name.c_str());
    case CORE_VAR_FRAME_WINDOW: {
        // Only a frame counts; the hidden window of a windowless run does not.
        const core_run_state& state = core_state();
        bool frame = state.service_mode == SERVICE_MODE_WITH_FRAME ||
                     (state.service_mode == SERVICE_MODE_NONE && !state.windowless);
        return frame ? reinterpret_cast<char*>(state.main_window) : nullptr;
    }
    case CORE_VAR_DIALOG_FONT:
        return reinterpret_cast<char*>(cached_font(kDialogFontItem));
    case CORE_VAR_BASE_DIRECTORY:
        return text(base_directory());
    case CORE_VAR_SCRATCH_DIRECTORY: {
        const char* scratch = current_core_config().scratch;
        return text(scratch && scratch[0] ? scratch : base_directory());
    }
    case CORE_VAR_PROGRAM_DIRECTORY:
        return text(program_directory());
    default:
        return nullptr;
    }
}
