#include "mailcore/ui/framework/text_file_editor.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "mailcore/engine/files/file_copy.h"
#include "common/files/file_replace.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/engine/window/font_item.h"
#include "mailcore/ui/framework/callback_dialog.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/edit_controls.h"
#include "mailcore/ui/framework/framework_res.h"

namespace {

constexpr int kEditorFontItem = 7;

// The running editor's slot; the editor is not nested within itself.
struct editor_slot {
    const char* path = nullptr;
    int help_context = 0;
    HFONT font = nullptr;
    bool saved = false;
} g_editor;

const char* file_name_of(const char* path) {
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
    }
    return name;
}

// The file's lines, each followed by CR LF, as the edit control shows them.
// Lines are kept whole whatever their length; CR LF, LF and a last line
// without an end all read as one line each.
std::string read_for_editing(const char* path) {
    std::string shown;
    FILE* file = fopen(path, "rb");
    if (!file) return shown;
    std::string line;
    char block[8192];
    size_t got;
    auto end_line = [&] {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        shown += line;
        shown += "\r\n";
        line.clear();
    };
    bool pending = false;
    while ((got = fread(block, 1, sizeof block, file)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            if (block[i] == '\n') {
                end_line();
                pending = false;
            } else if (block[i] != '\0') {
                line += block[i];
                pending = true;
            }
        }
    }
    if (pending) end_line();
    fclose(file);
    return shown;
}

// The edited text (LF line ends) written with CR LF through a temporary
// file that replaces the old one only when complete.
bool write_edited(const char* path, const char* text) {
    file_replacement replacement;
    if (!begin_file_replacement(&replacement, path, "wb")) return false;
    bool ok = true;
    for (const char* c = text; *c && ok; ++c) {
        if (*c == '\n') ok = fputc('\r', replacement.stream) != EOF;
        if (ok) ok = fputc(*c, replacement.stream) != EOF;
    }
    if (!ok) {
        abandon_file_replacement(&replacement);
        return false;
    }
    return commit_file_replacement(&replacement) == 1;
}

void keep_backup(const char* path) {
    const char* name = file_name_of(path);
    const char* dot = strrchr(name, '.');
    if (!dot || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return;
    std::string backup(path, dot - path);
    backup += ".BAK";
    copy_file(backup.c_str(), path);
}

void drop_font(HWND dialog) {
    if (!g_editor.font) return;
    SendDlgItemMessageA(dialog, STOCK_FIELD, WM_SETFONT, 0, FALSE);
    DeleteObject(g_editor.font);
    g_editor.font = nullptr;
}

int init(HWND dialog) {
    char title[300] = {};
    GetWindowTextA(dialog, title, 200);
    strcat(title, " - ");
    strncat(title, file_name_of(g_editor.path), sizeof title - strlen(title) - 1);
    SetWindowTextA(dialog, title);
    HWND field = GetDlgItem(dialog, STOCK_FIELD);
    font_spec spec{};
    if (read_resource_item(kEditorFontItem, RESOURCE_ANY_TYPE, &spec, sizeof spec, nullptr)) {
        g_editor.font = create_font_from_spec(&spec);
        if (g_editor.font) SendMessageA(field, WM_SETFONT, reinterpret_cast<WPARAM>(g_editor.font), FALSE);
    }
    // No limit: a file longer than the control's default would otherwise be
    // cut on screen and saved cut.
    SendMessageA(field, EM_SETLIMITTEXT, 0, 0);
    SetWindowTextA(field, read_for_editing(g_editor.path).c_str());
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, 0);
    return 1;
}

int save(HWND dialog) {
    char* text = get_edit_text(dialog, STOCK_FIELD, nullptr, 0, 1);
    if (!text) {
        drop_font(dialog);
        return 0;  // the file stays as it was
    }
    keep_backup(g_editor.path);
    const bool written = write_edited(g_editor.path, text);
    tracked_free(text);
    if (!written) {
        // The edits stay on screen: the administrator can try again or cancel.
        std::string message = "The file could not be saved:\n";
        message += g_editor.path;
        MessageBoxA(dialog, message.c_str(), "Edit file", MB_OK | MB_ICONEXCLAMATION);
        return DLG_OVERRIDE;
    }
    g_editor.saved = true;
    drop_font(dialog);
    return 0;
}

int file_editor_callback(HWND dialog, int event, int id) {
    switch (event) {
    case DE_INIT:
        return init(dialog);
    case DE_OK:
        return save(dialog);
    case DE_CANCEL:
        drop_font(dialog);
        return 0;
    case DE_HELP:
        open_help_context(dialog, g_editor.help_context);
        return 0;
    case DE_BUTTON: {
        const UINT action = id == EDITOR_CUT ? WM_CUT : id == EDITOR_COPY ? WM_COPY : id == EDITOR_PASTE ? WM_PASTE : 0;
        if (action) {
            HWND field = GetDlgItem(dialog, STOCK_FIELD);
            SendMessageA(field, action, 0, 0);
            SetFocus(field);
        }
        return 0;
    }
    }
    return 0;
}

}  // namespace

int edit_text_file_dialog(const char* path, const char* dialog_name, int help_context) {
    if (!path || !*path) {
        MessageBeep(0);
        return 0;
    }
    g_editor = editor_slot{path, help_context};
    run_callback_dialog(dialog_name, file_editor_callback);
    const bool saved = g_editor.saved;
    g_editor = editor_slot{};
    return saved ? 1 : 0;
}

int edit_text_file_as(const char* path, const char* dialog_name) { return edit_text_file_dialog(path, dialog_name, 3); }

int edit_text_file(const char* path) { return edit_text_file_as(path, "FEDIT"); }
