// stddlg_proc through a real dialog: every event reaches the callback with
// the right control id and ends the dialog as the callback's answer says.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "mailcore/ui/framework/callback_dialog.h"
#include "tests/ui/support/window_bench.h"

namespace {

// Drives run_callback_dialog with the CBTEST dialog and compares the events its callback receives,
// as pairs of event code and control id, with the expected ones. uibench::WhileModal takes the
// call that runs the dialog and a second function that acts on the open dialog, and hands back the
// dialog's result. Callbacks are plain functions without a context argument, so they record into
// globals that each test clears before it runs a dialog. Later tests nest one dialog in another,
// pass no callback at all, and check where the focus ends up.
struct Event {
    int event, id;
    bool operator==(const Event&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Event& e) { return out << "{" << e.event << ", " << e.id << "}"; }

// What the callback saw and what it answers, per event.
std::vector<Event> g_seen;
// At most one event gets a special answer. With both values 0 the callback answers 0 to
// everything.
int g_answer_event = 0;
int g_answer = 0;

int recording_callback(HWND, int event, int id) {
    g_seen.push_back({event, id});
    return event == g_answer_event ? g_answer : 0;
}

// Builds the WM_COMMAND a control sends its parent: id in the low word, notification code in the
// high word, control handle in LPARAM. SendMessageA returns after the dialog has handled it, so
// the event is already recorded by then.
void Notify(HWND dialog, int id, int code) {
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

TEST(CallbackDialog, EventsReachTheCallbackAndEndTheDialogAsAnswered) {
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        int answer_event, answer;
        Event expected;
        INT_PTR end;  // 0: stays open (the test then cancels it: 2)
    };
    // DLG_OVERRIDE acts differently per event. A double-click in list 102 then ends the dialog
    // with 102 and button 120 ends it with 120, while OK stays open instead of ending with 1.
    // Cancel still ends with 2, and both help buttons report id 0 and leave the dialog open.
    const std::vector<Case> cases{
        {"edit change", [](HWND d) { uibench::SetEditText(d, 101, "x"); }, 0, 0, {DE_EDIT_CHANGE, 101}, 0},
        {"list selection", [](HWND d) { Notify(d, 102, LBN_SELCHANGE); }, 0, 0, {DE_SELECTION_CHANGE, 102}, 0},
        {"combo selection", [](HWND d) { Notify(d, 103, CBN_SELCHANGE); }, 0, 0, {DE_SELECTION_CHANGE, 103}, 0},
        {"list double-click kept", [](HWND d) { Notify(d, 102, LBN_DBLCLK); }, 0, 0, {DE_LIST_DOUBLE_CLICK, 102}, 0},
        {"list double-click ends", [](HWND d) { Notify(d, 102, LBN_DBLCLK); }, DE_LIST_DOUBLE_CLICK, DLG_OVERRIDE,
         {DE_LIST_DOUBLE_CLICK, 102}, 102},
        {"other button kept", [](HWND d) { uibench::ClickButton(d, 120); }, 0, 0, {DE_BUTTON, 120}, 0},
        {"other button ends", [](HWND d) { uibench::ClickButton(d, 120); }, DE_BUTTON, DLG_OVERRIDE,
         {DE_BUTTON, 120}, 120},
        {"help 9", [](HWND d) { uibench::ClickButton(d, 9); }, DE_HELP, DLG_OVERRIDE, {DE_HELP, 0}, 0},
        {"help 25", [](HWND d) { uibench::ClickButton(d, 25); }, DE_HELP, DLG_OVERRIDE, {DE_HELP, 0}, 0},
        {"OK", [](HWND d) { uibench::ClickButton(d, IDOK); }, 0, 0, {DE_OK, 0}, 1},
        {"OK overridden", [](HWND d) { uibench::ClickButton(d, IDOK); }, DE_OK, DLG_OVERRIDE, {DE_OK, 0}, 0},
        {"Cancel", [](HWND d) { uibench::ClickButton(d, IDCANCEL); }, DE_CANCEL, DLG_OVERRIDE, {DE_CANCEL, 0}, 2},
        {"menu command", [](HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(120, 0), 0); }, 0, 0, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        g_answer_event = c.answer_event;
        g_answer = c.answer;
        std::vector<Event> before_close;
        bool open_after = false;
        INT_PTR end = uibench::WhileModal([] { return run_callback_dialog("CBTEST", recording_callback); },
                                          [&](HWND dialog) {
                                              c.act(dialog);
                                              // Copied before the cleanup click below, whose own
                                              // cancel event would otherwise be counted.
                                              before_close = g_seen;
                                              open_after = IsWindow(dialog) && IsWindowVisible(dialog);
                                              // A dialog that stayed open has to be cancelled
                                              // here, or run_callback_dialog would not return and
                                              // the loop would hang.
                                              if (open_after) uibench::ClickButton(dialog, IDCANCEL);
                                          });
        ASSERT_FALSE(before_close.empty()) << c.what;
        EXPECT_EQ(before_close.front(), (Event{DE_INIT, 0})) << c.what;
        // An expected event code of 0 marks the row where nothing may follow DE_INIT: its
        // WM_COMMAND has a null LPARAM, as a menu's does.
        if (c.expected.event) {
            ASSERT_EQ(before_close.size(), 2u) << c.what;
            EXPECT_EQ(before_close[1], c.expected) << c.what;
        } else {
            EXPECT_EQ(before_close.size(), 1u) << c.what << ": commands from no control are ignored";
        }
        EXPECT_EQ(open_after, c.end == 0) << c.what;
        // Rows with end 0 were closed by the cleanup click, so they finish with 2, the value of
        // IDCANCEL.
        EXPECT_EQ(end, c.end ? c.end : 2) << c.what;
    }
}

int g_inner_events = 0;
int inner_callback(HWND dialog, int event, int) {
    ++g_inner_events;
    return 0;
}

std::vector<Event> g_outer;
// Runs a second dialog from inside its own button event, so the inner callback is installed while
// the outer one is still on the stack. Returning 0 afterwards keeps the outer dialog open for the
// OK click that follows.
int outer_callback(HWND dialog, int event, int id) {
    g_outer.push_back({event, id});
    if (event == DE_BUTTON && id == 120) {
        INT_PTR inner = uibench::WhileModal([] { return run_callback_dialog("CBTEST", inner_callback); },
                                            [](HWND d) { uibench::ClickButton(d, IDOK); });
        EXPECT_EQ(inner, 1);
    }
    return 0;
}

TEST(CallbackDialog, NestedDialogRestoresTheOuterCallback) {
    g_outer.clear();
    g_inner_events = 0;
    INT_PTR end = uibench::WhileModal([] { return run_callback_dialog("CBTEST", outer_callback); },
                                      [](HWND dialog) {
                                          uibench::ClickButton(dialog, 120);
                                          uibench::ClickButton(dialog, IDOK);
                                      });
    EXPECT_EQ(end, 1);
    EXPECT_EQ(g_inner_events, 2) << "init and OK of the inner dialog";
    // The final DE_OK is the proof: had the inner callback stayed in place, that event would have
    // raised g_inner_events to 3 and been absent here.
    EXPECT_EQ(g_outer, (std::vector<Event>{{DE_INIT, 0}, {DE_BUTTON, 120}, {DE_OK, 0}}));
}

TEST(CallbackDialog, WithoutACallbackOkAndCancelStillEnd) {
    for (int button : {IDOK, IDCANCEL}) {
        // With no callback to answer, the result is the button's own id: 1 for OK and 2 for
        // Cancel.
        INT_PTR end = uibench::WhileModal([] { return run_callback_dialog("CBTEST", nullptr); },
                                          [&](HWND dialog) { uibench::ClickButton(dialog, button); });
        EXPECT_EQ(end, button);
    }
}

TEST(CallbackDialog, TheFocusGoesBackToTheWindowThatHadIt) {
    uibench::ListHost host;
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 5, 5, 100, 20, host.window(),
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    // The edit lives in a window outside the dialog, so the focus has to leave it and come back.
    SetFocus(edit);
    uibench::WhileModal([] { return run_callback_dialog("CBTEST", nullptr); },
                        [](HWND dialog) { uibench::ClickButton(dialog, IDCANCEL); });
    EXPECT_EQ(GetFocus(), edit);
}

}  // namespace
