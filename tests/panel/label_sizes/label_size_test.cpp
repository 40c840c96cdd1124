// Every label of the main window and of every dialog holds its whole text,
// in German and in English: the text is measured in the label's own font
// against the label's own client area. A label that cannot show its text
// ends it where it happens to fall ("Fehler 404 (nich").
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/core/commands/dialog_registry.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/text_table.h"
#include "panel/core/translation/translate_form.h"
#include "panel/dialogs/apache/apache_grund.h"
#include "panel/formkit/form.h"
#include "tests/panel/dialog_bench/dialog_bench.h"
#include "tests/panel/panel_test_support.h"

namespace {

using paneltest::app;

struct CutLabel {
    std::wstring form, label, text;
    int needed_width = 0, width = 0, needed_height = 0, height = 0;
};

bool is_text_label(HWND window) {
    wchar_t cls[16] = {};
    GetClassNameW(window, cls, 16);
    if (lstrcmpiW(cls, L"Static") != 0) return false;
    const LONG type = GetWindowLongW(window, GWL_STYLE) & SS_TYPEMASK;
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE;
}

std::wstring window_text(HWND window) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// How the label draws its text: on one line, or broken at words within its
// width; the size that takes in its own font.
SIZE needed_size(HWND label, const std::wstring& text, int width) {
    const LONG style = GetWindowLongW(label, GWL_STYLE);
    const LONG type = style & SS_TYPEMASK;
    UINT format = DT_CALCRECT | DT_EXPANDTABS;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    format |= (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) ? DT_SINGLELINE : DT_WORDBREAK;
    HDC dc = GetDC(label);
    auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    RECT rect{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), -1, &rect, format);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

struct Walk {
    std::wstring form;
    std::vector<CutLabel>* cut;
    int measured = 0;
};

BOOL CALLBACK measure_child(HWND child, LPARAM param) {
    auto& walk = *reinterpret_cast<Walk*>(param);
    if (!is_text_label(child)) return TRUE;
    const std::wstring text = window_text(child);
    if (text.empty()) return TRUE;
    RECT client{};
    GetClientRect(child, &client);
    const SIZE needed = needed_size(child, text, client.right);
    ++walk.measured;
    if (needed.cx > client.right || needed.cy > client.bottom) {
        wchar_t name[64] = {};
        GetWindowTextW(GetAncestor(child, GA_ROOT), name, 64);
        walk.cut->push_back({walk.form + L" (" + name + L")", std::to_wstring(GetDlgCtrlID(child)), text, needed.cx,
                             client.right, needed.cy, client.bottom});
    }
    return TRUE;
}

struct Forms {
    std::vector<HWND> windows;
};

BOOL CALLBACK collect_form(HWND window, LPARAM param) {
    reinterpret_cast<Forms*>(param)->windows.push_back(window);
    return TRUE;
}

std::string narrow(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

TEST(Labels, HoldTheirWholeTextInBothLanguages) {
    bench::DialogBench bench;
    panel::CreateRegisteredDialogs(app(), bench.main());
    int measured = 0;
    for (const wchar_t* language : {L"de", L"en"}) {
        LangCode = language;
        for (const panel::FormTexts& form : panel::FormTextTable()) TranslateForm(form.key);
        Forms forms;
        EnumThreadWindows(GetCurrentThreadId(), collect_form, reinterpret_cast<LPARAM>(&forms));
        std::vector<CutLabel> cut;
        for (HWND window : forms.windows) {
            Walk walk{language, &cut};
            EnumChildWindows(window, measure_child, reinterpret_cast<LPARAM>(&walk));
            measured += walk.measured;
        }
        // The page where the labels were cut, to look at.
        auto* grund = dynamic_cast<TApacheGrund*>(panel::FindDialog(L"ApacheGrund"));
        if (grund) {
            bench.Show(*grund);
            grund->show_tab_sheet(grund->TabSheet3);
            bench.Screenshot(*grund, "labels_apache_grund_errors_" + narrow(language));
            bench.Hide(*grund);
        }
        for (const CutLabel& c : cut)
            ADD_FAILURE() << narrow(c.form) << " label #" << narrow(c.label) << " \"" << narrow(c.text) << "\" needs " << c.needed_width << "x" << c.needed_height
                          << " and has " << c.width << "x" << c.height;
    }
    // The walk found the forms' labels at all.
    EXPECT_GT(measured, 200);
    panel::FreeRegisteredDialogs();
}

}  // namespace
