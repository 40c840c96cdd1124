// The one-field prompt, the text prompt and the printer chooser, typed into
// and answered as a user does.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "mailcore/ui/framework/printer_chooser.h"
#include "mailcore/ui/framework/prompts.h"
#include "tests/ui/support/window_bench.h"

namespace {

// Opens each prompt modally, reads what it shows, enters or picks something, presses a button, and
// then checks both the result and the caller's buffer. The buffer works in both directions: its
// old content appears in the dialog, and it is replaced on OK but left alone on Cancel. The text
// prompt runs from a table of sizes, flags and titles. The one-field prompt and the printer
// chooser follow the same pattern with their own limits and default entry.
TEST(TextPrompt, KeepsAtMostTheLimitAndMasksPasswords) {
    struct Case {
        int size, flags, title;
        std::string typed;
        int button;
        int result;
        std::string after;  // the caller's buffer afterwards
        bool masked;
        const char* title_shown;
    };
    const std::string long_text(300, 'k');
    // The size counts the terminator: size 10 keeps the 9 characters "secret-wo" of "secret-word".
    // There is an upper limit as well, since size 300 keeps 254 characters and not 299. Title 0
    // shows "Enter text" and 65000 shows "Console password".
    const std::vector<Case> cases{
        {300, 0, 0, long_text, IDOK, 1, std::string(254, 'k'), false, "Enter text"},
        {10, PROMPT_PASSWORD, 65000, "secret-word", IDOK, 1, "secret-wo", true, "Console password"},
        {40, 0, 0, "changed", IDCANCEL, 0, "before", false, "Enter text"},
    };
    for (const Case& c : cases) {
        // Larger than the biggest size in the table, 300, and refilled for each row so that a
        // cancelled prompt can be seen to leave "before" in place.
        char buffer[400];
        strcpy(buffer, "before");
        bool masked = false;
        std::string title;
        std::string shown;
        int result = static_cast<int>(uibench::WhileModal(
            [&] { return prompt_text(buffer, c.title, c.size, c.flags); },
            [&](HWND dialog) {
                HWND field = GetDlgItem(dialog, 101);
                ASSERT_NE(field, nullptr);
                shown = uibench::WindowText(field);
                // Both are needed: an edit control with ES_PASSWORD but a password character of 0
                // displays its text in the clear.
                masked = (GetWindowLongA(field, GWL_STYLE) & ES_PASSWORD) && SendMessageA(field, EM_GETPASSWORDCHAR, 0, 0);
                title = uibench::WindowText(dialog);
                EXPECT_EQ(GetFocus(), field);
                // Typed as text replacing the selection, within the field's limit.
                SendMessageA(field, EM_SETSEL, 0, -1);
                // EM_REPLACESEL obeys the control's text limit as typing does; WM_SETTEXT would go
                // past it.
                SendMessageA(field, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.typed.c_str()));
                uibench::ClickButton(dialog, c.button);
            }));
        EXPECT_EQ(shown, "before") << c.typed;
        EXPECT_EQ(result, c.result) << c.typed;
        EXPECT_EQ(std::string(buffer), c.after) << c.typed;
        EXPECT_EQ(masked, c.masked) << c.typed;
        EXPECT_EQ(title, c.title_shown) << c.typed;
    }
}

TEST(OneFieldPrompt, ReturnsTheTextUnlessCancelledAndHelpKeepsItOpen) {
    // run_prompt_dialog is given no size, so the caller has to know the room it needs. Of the 100
    // characters entered below 79 come back, which with the terminator fill these 80 bytes
    // exactly.
    char buffer[80];
    strcpy(buffer, "old name");
    INT_PTR end = uibench::WhileModal([&] { return run_prompt_dialog(":ONEFIELD", buffer, 0); },
                                      [](HWND dialog) {
                                          EXPECT_EQ(uibench::WindowText(GetDlgItem(dialog, 101)), "old name");
                                          uibench::SetEditText(dialog, 101, std::string(100, 'n'));
                                          uibench::ClickButton(dialog, IDOK);
                                      });
    EXPECT_EQ(end, IDOK);
    EXPECT_EQ(std::string(buffer), std::string(79, 'n'));

    // Refilled so that the cancelled run has a known text to preserve.
    strcpy(buffer, "kept");
    end = uibench::WhileModal([&] { return run_prompt_dialog("ONEFIELD", buffer, 0); },
                              [](HWND dialog) {
                                  uibench::SetEditText(dialog, 101, "dropped");
                                  uibench::ClickButton(dialog, IDCANCEL);
                              });
    EXPECT_EQ(end, IDCANCEL);
    EXPECT_EQ(std::string(buffer), "kept");

    // Without a buffer the dialog still runs; Help without a help context
    // ends it like any other button.
    end = uibench::WhileModal([] { return run_prompt_dialog("ONEFIELD", nullptr, 0); },
                              [](HWND dialog) { uibench::ClickButton(dialog, 25); });
    EXPECT_EQ(end, 25);
}

TEST(PrinterChooser, DefaultPrinterIsTheEmptyName) {
    // Taken before the chooser opens, to compare with the entries the dialog offers.
    std::vector<std::string> printers = list_printer_names();
    char buffer[64] = "";
    std::vector<std::string> offered;
    INT_PTR end = uibench::WhileModal([&] { return choose_printer(buffer, sizeof buffer); },
                                      [&](HWND dialog) {
                                          HWND box = GetDlgItem(dialog, 101);
                                          int count = static_cast<int>(SendMessageA(box, CB_GETCOUNT, 0, 0));
                                          for (int i = 0; i < count; ++i) {
                                              char name[256] = {};
                                              SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
                                              offered.push_back(name);
                                          }
                                          // The empty name in the buffer selects this entry, and
                                          // OK turns the entry back into an empty name, so the
                                          // displayed label never reaches the caller.
                                          EXPECT_EQ(uibench::WindowText(box), "[Default printer]");
                                          uibench::ClickButton(dialog, IDOK);
                                      });
    EXPECT_EQ(end, IDOK);
    EXPECT_EQ(std::string(buffer), "");
    std::vector<std::string> expected = printers;
    expected.push_back("[Default printer]");
    // Compares order as well as content: the system's printers come first and the default entry is
    // last.
    EXPECT_EQ(offered, expected);

    // A name the system does not know selects the first entry.
    strcpy(buffer, "No such printer");
    uibench::WhileModal([&] { return choose_printer(buffer, sizeof buffer); },
                        [&](HWND dialog) {
                            // On a machine without printers the default entry is the only one, so
                            // front() is still the right expectation.
                            EXPECT_EQ(uibench::WindowText(GetDlgItem(dialog, 101)), expected.front());
                            uibench::ClickButton(dialog, IDCANCEL);
                        });
    // Cancel keeps even a name that matched no entry.
    EXPECT_EQ(std::string(buffer), "No such printer");
}

}  // namespace
