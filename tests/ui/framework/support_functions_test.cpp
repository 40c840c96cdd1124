// The dialogs' support functions: texts shortened to a width, edit texts
// read back with their line breaks, pop-up menus from the resource data.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/ui/framework/edit_controls.h"
#include "mailcore/ui/framework/ellipsis.h"
#include "mailcore/ui/framework/popup_menu.h"
#include "tests/ui/support/window_bench.h"

namespace {

struct TextDc {
    HDC dc = CreateCompatibleDC(nullptr);
    TextDc() { SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)); }
    ~TextDc() { DeleteDC(dc); }
    int Width(const std::string& text) const {
        SIZE size{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
};

// Gives the function a buffer of its own and returns the result as a string. The four extra bytes
// cover the longest result, the whole text plus three dots and the terminator, which end mode
// produces when the text already fits.
std::string Fit(const TextDc& t, const std::string& text, int width, int prefix, int flags) {
    RECT r{0, 0, width, 20};
    std::string out(text.size() + 4, '\0');
    fit_text_with_ellipsis(out.data(), text.c_str(), &r, t.dc, prefix, flags);
    out.resize(strlen(out.c_str()));
    return out;
}

TEST(Ellipsis, MiddleModeKeepsThePrefixAndTheLongestEndThatFits) {
    TextDc t;
    const std::string path = "C:\\Tolvane\\MAIL\\postmaster\\Deleted Messages.ZFM";
    // Half the full width forces shortening without depending on the font's metrics.
    const int width = t.Width(path) / 2;
    // Prefix 0 puts the dots first; prefix 3 keeps "C:\" in front of them.
    for (int prefix : {0, 3}) {
        std::string fitted = Fit(t, path, width, prefix, 0);
        SCOPED_TRACE(fitted);
        ASSERT_EQ(fitted.substr(0, prefix), path.substr(0, prefix));
        ASSERT_EQ(fitted.substr(prefix, 3), "...");
        const std::string end = fitted.substr(prefix + 3);
        ASSERT_FALSE(end.empty());
        // What follows the dots must be the path's own tail, unchanged.
        EXPECT_EQ(path.substr(path.size() - end.size()), end);
        EXPECT_LE(t.Width(fitted), width);
        // One more character of the end would not fit.
        const std::string longer = path.substr(path.size() - end.size() - 1);
        EXPECT_GT(t.Width(path.substr(0, prefix) + "..." + longer), width);
    }
    // Unchanged: a text that fits, three characters, too little room.
    EXPECT_EQ(Fit(t, path, t.Width(path), 0, 0), path);
    EXPECT_EQ(Fit(t, "abc", 1, 0, 0), "abc");
    // The path does not fit here, yet it comes back whole: with only 9 units beyond the dots, no
    // shortening is tried.
    EXPECT_EQ(Fit(t, path, t.Width("...") + 9, 0, 0), path);
}

TEST(Ellipsis, EndModeAddsDotsEvenWhenTheTextFits) {
    TextDc t;
    const std::string text = "Real address of the postmaster";
    const int width = t.Width(text) / 2;
    std::string fitted = Fit(t, text, width, 0, ELLIPSIS_AT_END);
    ASSERT_GE(fitted.size(), 4u);
    EXPECT_EQ(fitted.substr(fitted.size() - 3), "...");
    const std::string kept = fitted.substr(0, fitted.size() - 3);
    EXPECT_EQ(text.substr(0, kept.size()), kept);
    // End mode sets the width of the dots aside first. The kept text must fit in the remainder,
    // and one more character must not, which pins down the longest possible cut.
    EXPECT_LE(t.Width(kept), width - t.Width("..."));
    EXPECT_GT(t.Width(text.substr(0, kept.size() + 1)), width - t.Width("..."));
    EXPECT_EQ(Fit(t, text, 1000, 0, ELLIPSIS_AT_END), text + "...");
    // Three characters stay as they are in this mode too, although longer texts gain dots even
    // when they fit.
    EXPECT_EQ(Fit(t, "abc", 1, 0, ELLIPSIS_AT_END), "abc");
}

TEST(EditText, ReformatTurnsHardAndSoftBreaksIntoLineFeeds) {
    uibench::ListHost host(300, 200);
    // Narrow and without horizontal scrolling, so long lines wrap (soft breaks).
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 5, 5, 80, 150,
                                host.window(), reinterpret_cast<HMENU>(101), GetModuleHandleA(nullptr), nullptr);
    const std::string typed = "first\r\nthe second line is long enough to wrap twice over\r\nlast";
    SetWindowTextA(edit, typed.c_str());
    // With no buffer and size 0 the function allocates the result, which the caller releases with
    // tracked_free. The last argument asks for the line breaks to be reformatted.
    char* text = get_edit_text(host.window(), 101, nullptr, 0, 1);
    ASSERT_NE(text, nullptr);
    std::string read = text;
    tracked_free(text);
    // Hard breaks become line feeds and the text ends with one. (Soft breaks
    // would too, where the edit control inserts them; Wine's does not.)
    EXPECT_EQ(read.find('\r'), std::string::npos);
    EXPECT_EQ(read.substr(0, 6), "first\n");
    // Two hard breaks and the added final one make three; a control that inserts soft breaks
    // yields more.
    EXPECT_GE(std::count(read.begin(), read.end(), '\n'), 3);
    EXPECT_EQ(read.substr(read.size() - 5), "last\n");
    EXPECT_EQ(read.back(), '\n');
    EXPECT_EQ(uibench::WindowText(edit), typed) << "the control keeps its text";

    char small[8];
    // Here the edit itself is passed with id 0 in place of a parent and a control id. Without
    // reformatting the CR LF stays, and "first\r\n" is 7 characters, so with the terminator it
    // fills the 8 bytes.
    EXPECT_EQ(std::string(get_edit_text(edit, 0, small, sizeof small, 0)), "first\r\n");

    // The slot starts with a tracked string, which the call replaces with the control's text.
    char* slot = tracked_strdup("old", 0);
    set_string_from_item(host.window(), 101, &slot);
    ASSERT_NE(slot, nullptr);
    // The comparison allows for a cut at 255 characters; this text is shorter and comes back
    // whole.
    EXPECT_EQ(std::string(slot), typed.substr(0, 255));
    SetWindowTextA(edit, "");
    set_string_from_item(host.window(), 101, &slot);
    // An empty control leaves a null pointer in the slot, not an empty string, so users of such a
    // slot must test for null.
    EXPECT_EQ(slot, nullptr);
}

TEST(EditText, RecreatedControlKeepsItsPlaceTextAndCaret) {
    uibench::ListHost host(300, 200);
    HWND edit = CreateWindowExA(0, "EDIT", "hunter", WS_CHILD | WS_VISIBLE, 40, 30, 120, 22, host.window(),
                                reinterpret_cast<HMENU>(101), GetModuleHandleA(nullptr), nullptr);
    // A selection with two different ends shows that both are carried over, not just a caret
    // position.
    SendMessageA(edit, EM_SETSEL, 2, 4);
    HWND fresh = recreate_edit_control(edit, ES_PASSWORD);
    ASSERT_NE(fresh, nullptr);
    // The new control's id is 101 plus 5000. The old control still exists beside it, as its
    // rectangle is read below, so code that looks up id 101 does not get the new one.
    EXPECT_EQ(GetDlgCtrlID(fresh), 5101);
    RECT old_place, new_place;
    get_window_rect_in_parent(edit, &old_place, 0);
    get_window_rect_in_parent(fresh, &new_place, 0);
    EXPECT_EQ(old_place.left, new_place.left);
    EXPECT_EQ(old_place.top, new_place.top);
    // The rectangles are relative to the parent, so the left edge is the 40 given at creation.
    EXPECT_EQ(new_place.left, 40);
    EXPECT_EQ(uibench::WindowText(fresh), "hunter");
    DWORD start = 0, end = 0;
    SendMessageA(fresh, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 4u);
    EXPECT_TRUE(GetWindowLongA(fresh, GWL_STYLE) & ES_PASSWORD);
}

TEST(PopupMenu, BuiltFromTheResourceDataFile) {
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string data = program;
    // The + 1 keeps the trailing backslash, so the file name can be appended directly.
    data = data.substr(0, data.find_last_of('\\') + 1) + "TOLVANE.DAT";
    ASSERT_EQ(open_resource_file(data.c_str(), 1, nullptr), 1) << data;
    HMENU menu = show_popup_menu_resource(32);
    ASSERT_NE(menu, nullptr);
    // Separators count as items, so the 7 entries have positions 0 to 6.
    ASSERT_EQ(GetMenuItemCount(menu), 7);
    char text[64] = {};
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_EQ(std::string(text), "&Reset selected counters");
    EXPECT_EQ(GetMenuItemID(menu, 0), 301u);
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(GetMenuItemID(menu, 6), 305u);
    // The returned menu belongs to the caller and is attached to no window, so it has to be
    // destroyed here.
    DestroyMenu(menu);
    // The resource file is still open at this point, so both null results come from the lookup and
    // not from a closed file.
    EXPECT_EQ(show_popup_menu_resource(31), nullptr) << "an item of another type";
    EXPECT_EQ(show_popup_menu_resource(9999), nullptr);
    close_resource_file(nullptr);
}

}  // namespace
