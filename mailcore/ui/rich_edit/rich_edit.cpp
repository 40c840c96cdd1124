/*
 * Creates a plain-text rich-edit control and moves text between it and files. create_rich_edit
 * loads the library, sets up the control, records its font in a window property and installs a
 * subclass that turns F5 and F6 into searches. That property doubles as the mark by which
 * is_editor recognises a control made here, so the read, save, cursor and font functions test it
 * first and return -1 for a foreign window. The mark stays until the window is destroyed, even
 * when the font is released earlier.
 */
#include "mailcore/ui/rich_edit/rich_edit.h"

#include <commctrl.h>
#include <richedit.h>

#include <string>

#include "common/files/file_replace.h"
#include "mailcore/ui/rich_edit/rich_edit_search.h"

namespace {

// Holds the font handle, or 1 when there is no font to delete. Null is no use as a value, since
// GetPropA also returns null for a missing property.
const char FONT_PROPERTY[] = "TolvaneRichEditFont";
constexpr UINT_PTR kSubclassId = 0x52454454;  // "REDT"

// The class of the library that could be loaded: Msftedit's, else
// RichEdit 2.0's.
const char* editor_class() {
    // The lambda runs once, at the first call; later calls reuse its result and the library stays
    // loaded.
    static const char* name = [] {
        if (LoadLibraryA("Msftedit.dll")) return "RICHEDIT50W";
        if (LoadLibraryA("riched20.dll")) return "RichEdit20A";
        return "";
    }();
    return name;
}

bool is_editor(HWND window) {
    if (!window || !IsWindow(window) || !editor_class()[0]) return false;
    char name[32] = "";
    GetClassNameA(window, name, sizeof name);
    // The class alone would also match a rich-edit control created elsewhere, which lacks the
    // property.
    return lstrcmpiA(name, editor_class()) == 0 && GetPropA(window, FONT_PROPERTY) != nullptr;
}

LRESULT CALLBACK editor_keys(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
    // Returning 0 keeps these keys from the control. The search dialog is modal, so the call comes
    // back when it closes.
    if (message == WM_KEYDOWN && (wparam == VK_F5 || wparam == VK_F6)) {
        run_rich_edit_search(window, wparam == VK_F6);
        return 0;
    }
    // This is the window's last message, so the hook and the property are removed here; the
    // message still goes on to the control below.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, editor_keys, kSubclassId);
        RemovePropA(window, FONT_PROPERTY);
    }
    return DefSubclassProc(window, message, wparam, lparam);
}

// The file's text with every line end as CR LF, as the control takes it.
std::string read_text(const char* path) {
    std::string text;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char block[8192];
    DWORD got = 0;
    // The whole file is gathered before conversion, so a CR LF pair split across two blocks still
    // counts as one line end.
    std::string raw;
    while (ReadFile(file, block, sizeof block, &got, nullptr) && got) raw.append(block, got);
    CloseHandle(file);
    text.reserve(raw.size() + raw.size() / 16);
    for (size_t i = 0; i < raw.size(); ++i) {
        // CR, LF and CR LF each become one CR LF: "a" LF "b" CR LF "c" CR "d" gives four lines.
        // Skipping the LF after a CR keeps the pair from counting twice.
        if (raw[i] == '\r') {
            text += "\r\n";
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else if (raw[i] == '\n') {
            text += "\r\n";
        } else {
            text += raw[i];
        }
    }
    return text;
}

}  // namespace

HWND create_rich_edit(HWND parent, int control_id, const RECT* rectangle, int flags) {
    if (!parent || !rectangle || !editor_class()[0]) return nullptr;
    // ES_NOHIDESEL keeps a found text highlighted while the search dialog has the focus.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                  ES_AUTOHSCROLL | ES_WANTRETURN | ES_NOHIDESEL;
    if (flags & RICH_EDIT_READ_ONLY) style |= ES_READONLY;
    HWND editor = CreateWindowExA(WS_EX_CLIENTEDGE, editor_class(), "", style, rectangle->left, rectangle->top,
                                  rectangle->right - rectangle->left, rectangle->bottom - rectangle->top, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(control_id)),
                                  GetModuleHandleA(nullptr), nullptr);
    if (!editor) return nullptr;
    SetWindowLongPtrA(editor, GWLP_ID, control_id);
    // The control accepts a change of text mode only while it is empty, so this precedes any
    // loading.
    SendMessageA(editor, EM_SETTEXTMODE, TM_PLAINTEXT | TM_MULTILEVELUNDO, 0);
    SendMessageA(editor, EM_EXLIMITTEXT, 0, 16 * 1024 * 1024);
    SendMessageA(editor, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
    const bool fixed = flags & RICH_EDIT_FIXED_PITCH;
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without internal leading: at 96 dots per
    // inch, 10 points give -13 and 9 points give -12.
    int height = -MulDiv(fixed ? 9 : 10, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, (fixed ? FIXED_PITCH : VARIABLE_PITCH) | FF_DONTCARE,
                             fixed ? "Courier New" : "Arial");
    SendMessageA(editor, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // WM_SETFONT does not hand over ownership, so the handle is kept for rich_edit_release_font.
    // If the font could not be created, 1 is stored and is_editor still accepts the window.
    SetPropA(editor, FONT_PROPERTY, font ? static_cast<HANDLE>(font) : reinterpret_cast<HANDLE>(1));
    SetWindowSubclass(editor, editor_keys, kSubclassId, 0);
    return editor;
}

int rich_edit_read_file(HWND window, const char* path) {
    if (!is_editor(window)) return -1;
    std::string text = read_text(path);
    SetWindowTextA(window, text.c_str());
    // Done after the text is set, so undo cannot bring back the previous contents and the fresh
    // text counts as unmodified.
    SendMessageA(window, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageA(window, EM_SETMODIFY, FALSE, 0);
    return 1;
}

int rich_edit_save_file(HWND window, const char* path) {
    if (!is_editor(window)) return -1;
    // The length is measured with the same line ends and code page as the fetch below, in bytes;
    // the two extra bytes leave room for the terminator.
    GETTEXTLENGTHEX measure{GTL_USECRLF | GTL_PRECISE | GTL_NUMBYTES, CP_ACP};
    LRESULT length = SendMessageA(window, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&measure), 0);
    if (length < 0) length = 0;
    std::string text(static_cast<size_t>(length) + 2, '\0');
    GETTEXTEX request{};
    request.cb = static_cast<DWORD>(text.size());
    request.flags = GT_USECRLF;
    request.codepage = CP_ACP;
    LRESULT got = SendMessageA(window, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request),
                               reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // A last line without its line end would still be read, but files
    // written here always end with one.
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    file_replacement replacement;
    // Binary mode matters: the text already holds CR LF, and text mode would write CR CR LF.
    if (!begin_file_replacement(&replacement, path, "wb")) return 0;
    std::fwrite(text.data(), 1, text.size(), replacement.stream);
    return commit_file_replacement(&replacement) ? 1 : 0;
}

int rich_edit_set_cursor(HWND window, int line, int column, int repaint) {
    if (!is_editor(window)) return -1;
    // EM_LINEINDEX takes -1 as the current line, so negative numbers are raised to 0 first.
    LRESULT start = SendMessageA(window, EM_LINEINDEX, static_cast<WPARAM>(line < 0 ? 0 : line), 0);
    LRESULT position;
    if (start < 0) {
        position = GetWindowTextLengthA(window);
    } else {
        // EM_LINELENGTH wants a character position in the line, not a line number. Column 9 on a
        // line of 5 characters ends up at start + 5.
        LRESULT length = SendMessageA(window, EM_LINELENGTH, static_cast<WPARAM>(start), 0);
        position = start + (column < 0 ? 0 : column > length ? length : column);
    }
    CHARRANGE range{static_cast<LONG>(position), static_cast<LONG>(position)};
    SendMessageA(window, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    SendMessageA(window, EM_SCROLLCARET, 0, 0);
    if (repaint) InvalidateRect(window, nullptr, TRUE);
    return 1;
}

int rich_edit_release_font(HWND window) {
    if (!is_editor(window)) return -1;
    HANDLE font = GetPropA(window, FONT_PROPERTY);
    // The control must stop using the font before it is deleted.
    SendMessageA(window, WM_SETFONT, 0, FALSE);
    if (font != reinterpret_cast<HANDLE>(1)) DeleteObject(static_cast<HFONT>(font));
    // The marker keeps the window recognised and makes a second call delete nothing.
    SetPropA(window, FONT_PROPERTY, reinterpret_cast<HANDLE>(1));
    return 1;
}
