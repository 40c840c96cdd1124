/*
 * Checks the log of system messages held in memory: which lines are kept, when old ones are
 * dropped, how lines are stamped, formatted and copied, and how an open window hears of changes.
 * The list and its limits are shared by the whole process, so the fixture empties and resets them
 * around its tests. A test writes lines, then reads the list under its lock, as copied texts or as
 * a check of links, ordinals and live blocks. Those block counts need allocation tracking, which
 * main asks for before the tests run.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/messages/system_messages.h"

namespace {

constexpr alloc_id line_id = 4600;
constexpr alloc_id text_id = 4601;

std::vector<std::string> kept_texts() {
    std::vector<std::string> texts;
    EnterCriticalSection(system_message_lock());
    const list_header* list = system_message_list();
    for (list_node* n = list->first; n; n = n->next) {
        texts.push_back(static_cast<system_message*>(dlist_element(list, n))->text);
    }
    LeaveCriticalSection(system_message_lock());
    return texts;
}

// Links, ordinals and count agree, and every kept line owns exactly one live
// text block.
void expect_list_sound() {
    EnterCriticalSection(system_message_lock());
    const list_header* list = system_message_list();
    int ordinal = 0;
    // Starts as null, so the first node must have a null prev, and on an empty list last must be
    // null as well.
    const list_node* prev = nullptr;
    for (list_node* n = list->first; n; n = n->next) {
        EXPECT_EQ(n->prev, prev);
        EXPECT_EQ(n->ordinal, ++ordinal);
        prev = n;
    }
    EXPECT_EQ(list->last, prev);
    EXPECT_EQ(list->count, ordinal);
    // Read before the lock is released, so that no writer can add or drop a line between the walk
    // and the counts.
    EXPECT_EQ(allocation_count(line_id), static_cast<unsigned>(ordinal));
    EXPECT_EQ(allocation_count(text_id), static_cast<unsigned>(ordinal));
    LeaveCriticalSection(system_message_lock());
}

void select_all(bool selected) {
    EnterCriticalSection(system_message_lock());
    for (list_node* n = system_message_list()->first; n; n = n->next) {
        n->flags = selected ? (n->flags | 1) : (n->flags & ~1);
    }
    LeaveCriticalSection(system_message_lock());
}

class SystemMessages : public testing::Test {
protected:
    void SetUp() override {
        clear_system_messages();
        set_system_message_limits(15, 100);
    }
    void TearDown() override {
        clear_system_messages();
        set_system_message_limits(15, 100);
    }
};

TEST_F(SystemMessages, TrackingIsOnForTheseTests) { ASSERT_TRUE(allocation_tracking_on()); }

// A line is kept when its level is not above the log level: 15 keeps 5, 10 and 15 but not 20. With
// 65535 read as -1 even level 5 is too high, so nothing is kept.
TEST_F(SystemMessages, KeepsOnlyLevelsUpToLogLevel) {
    struct level_case {
        int log_level;
        std::vector<std::string> kept;
    };
    const level_case cases[] = {
        {15, {"5", "10", "15"}},
        {0, {}},
        {25, {"5", "10", "15", "20", "25"}},
        {10, {"5", "10"}},
        {65535, {}},  // read as the signed 16-bit number -1
    };
    for (const level_case& c : cases) {
        clear_system_messages();
        set_system_message_limits(c.log_level, 100);
        for (int level = 5; level <= 25; level += 5) {
            write_system_message(9200, level, std::to_string(level).c_str());
        }
        EXPECT_EQ(kept_texts(), c.kept) << "LOGLEVEL " << c.log_level;
    }
    clear_system_messages();
    set_system_message_limits(15, 100);
    write_system_message_fmt(9200, 20, "dropped %d", 1);
    write_system_message_res(9200, 25, 7001, "core", 1);
    EXPECT_TRUE(kept_texts().empty());
}

TEST_F(SystemMessages, LogMaxDropsTheOldestLines) {
    for (int i = 1; i <= 101; i++) write_system_message(19900, 15, ("line " + std::to_string(i)).c_str());
    std::vector<std::string> texts = kept_texts();
    ASSERT_EQ(texts.size(), 100u);
    EXPECT_EQ(texts.front(), "line 2");
    EXPECT_EQ(texts.back(), "line 101");
    expect_list_sound();

    // Lowered while running: one line fewer with each write until it fits.
    set_system_message_limits(15, 95);
    // With 100 lines, one write adds one and drops two, giving 99; at 95 it adds one and drops
    // one, so the size stays there. A write thus removes at most two lines, however far the cap
    // was lowered.
    const size_t sizes[] = {99, 98, 97, 96, 95, 95, 95};
    for (size_t expected : sizes) {
        write_system_message(19900, 15, "more");
        EXPECT_EQ(kept_texts().size(), expected);
    }
    EXPECT_EQ(kept_texts().back(), "more");
    expect_list_sound();

    set_system_message_limits(15, 0);
    // The same rule with a cap of 0: 95 lines plus one, less two, leaves 94 instead of an empty
    // list.
    write_system_message(19900, 15, "still one at a time");
    EXPECT_EQ(kept_texts().size(), 94u);
}

TEST_F(SystemMessages, StampsLevelSourceAndTime) {
    SYSTEMTIME before;
    GetLocalTime(&before);
    write_system_message(44000, 5, "alias file missing");
    EnterCriticalSection(system_message_lock());
    auto line = static_cast<const system_message*>(
        dlist_element(system_message_list(), system_message_list()->first));
    EXPECT_EQ(line->level, 5);
    EXPECT_EQ(line->source, 44000);
    EXPECT_STREQ(line->text, "alias file missing");
    // The year is stored as an offset from 1900, the month as 1 to 12 and the weekday with Sunday
    // as 0, as in SYSTEMTIME.
    EXPECT_EQ(1900 + line->written[0], before.wYear);
    EXPECT_EQ(line->written[1], before.wMonth);
    EXPECT_EQ(line->written[6], before.wDayOfWeek);
    LeaveCriticalSection(system_message_lock());
}

TEST_F(SystemMessages, FormattingWriters) {
    write_system_message_fmt(9200, 15, "%s has %d jobs", "queue", 3);
    write_system_message_res(9200, 15, 7001, "core", 12);
    // An unknown string number keeps no line at all, which is why four writes leave three texts.
    write_system_message_res(9200, 15, 7999, "no such string");
    std::string long_text(3000, 'x');
    write_system_message_fmt(9200, 15, "%s", long_text.c_str());
    std::vector<std::string> texts = kept_texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "queue has 3 jobs");
    EXPECT_EQ(texts[1], "Queue core holds 12 jobs");
    EXPECT_EQ(texts[2], std::string(1023, 'x'));
}

// 9200 divides by ten and gets its time; 9201 does not and gets an empty string. The hour is not
// padded, minutes and seconds are, and the year (126, counted from 1900) is left out.
TEST(SystemMessageTime, ShownOnlyForSourcesThatAreMultiplesOfTen) {
    system_message line{{126, 1, 5, 9, 7, 3, 1}, 15, 9200, const_cast<char*>("x")};
    char out[32];
    EXPECT_STREQ(system_message_time_text(&line, out), "Jan 5, 9:07:03");
    line.source = 9201;
    EXPECT_STREQ(system_message_time_text(&line, out), "");
}

TEST_F(SystemMessages, CopyTextOfTheSelectedLines) {
    write_system_message(9200, 15, "first");
    write_system_message(9201, 15, "second");
    write_system_message(9200, 15, "not selected");
    EnterCriticalSection(system_message_lock());
    list_header* list = system_message_list();
    EXPECT_EQ(system_messages_copy_text(list), nullptr);
    list->first->flags |= 1;
    list->first->next->flags |= 1;
    char* text = system_messages_copy_text(list);
    LeaveCriticalSection(system_message_lock());
    ASSERT_NE(text, nullptr);
    // The match must cover the whole text, so an extra line for the unselected message would fail
    // it. Source 9201 has no time, but its leading tab stays.
    EXPECT_TRUE(std::regex_match(text, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat), "
                                                  "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\tfirst\r\n"
                                                  "\tsecond\r\n")))
        << text;
    // The text is a block of its own that the caller frees; that is also why it could be read
    // after the lock was released.
    tracked_free(text);
}

std::string clipboard_text() {
    std::string text;
    if (!OpenClipboard(nullptr)) return "<no clipboard>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void set_clipboard_text(const char* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    strcpy(static_cast<char*>(GlobalLock(block)), text);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

TEST_F(SystemMessages, CopyToClipboard) {
    set_clipboard_text("before");
    write_system_message(9201, 15, "to be copied");
    EXPECT_EQ(copy_system_messages(nullptr), 0);
    EXPECT_EQ(clipboard_text(), "before");

    select_all(true);
    EXPECT_EQ(copy_system_messages(nullptr), 1);
    EXPECT_EQ(clipboard_text(), "\tto be copied\r\n");
}

int list_changes = 0;

// Windows runs this on the thread that created the window, so the plain counter needs no lock even
// when a worker thread writes the line.
LRESULT CALLBACK counting_list_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == 1613 && wparam == 1) list_changes++;
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(SystemMessages, TellsAnOpenWindowThatTheListChanged) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = counting_list_proc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "test_counting_list";
    ASSERT_NE(RegisterClassA(&cls), 0);
    HWND dialog = CreateWindowA("STATIC", "log", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                cls.hInstance, nullptr);
    ASSERT_NE(dialog, nullptr);
    HWND list = CreateWindowA("test_counting_list", "", WS_CHILD, 0, 0, 10, 10, dialog,
                              reinterpret_cast<HMENU>(100), cls.hInstance, nullptr);
    ASSERT_NE(list, nullptr);

    auto pump = [] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    };
    pump();
    list_changes = 0;
    set_system_messages_window(dialog);
    write_system_message(9200, 15, "one");
    write_system_message(9200, 20, "filtered: no change");
    // The test thread waits in join and handles no posted messages meanwhile, so a writer that
    // waited for the window's answer could hang here.
    std::thread([] { write_system_message(9200, 15, "from a worker"); }).join();
    pump();
    EXPECT_EQ(list_changes, 2);

    // Unregistered before the window is destroyed, so the clear in TearDown has no dead window to
    // notify.
    set_system_messages_window(nullptr);
    write_system_message(9200, 15, "window closed");
    pump();
    EXPECT_EQ(list_changes, 2);
    DestroyWindow(dialog);
}

TEST_F(SystemMessages, ConcurrentWritersLoseNothing) {
    constexpr int threads = 8, per_thread = 2000;
    // The cap of 8 x 2000 = 16000 equals the number of writes, so a missing line is a lost one and
    // not a dropped one.
    set_system_message_limits(25, threads * per_thread);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; t++) {
        writers.emplace_back([t] {
            for (int i = 0; i < per_thread; i++) {
                write_system_message_fmt(100 * (t + 1), 15, "%d %d", t, i);
            }
        });
    }
    for (std::thread& w : writers) w.join();

    // Threads may interleave freely, but the lines of one thread must appear in the order it wrote
    // them; next holds the number expected from each.
    std::vector<int> next(threads, 0);
    for (const std::string& text : kept_texts()) {
        int t = -1, i = -1;
        ASSERT_EQ(sscanf(text.c_str(), "%d %d", &t, &i), 2) << text;
        ASSERT_TRUE(t >= 0 && t < threads);
        EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
        next[t] = i + 1;
    }
    for (int t = 0; t < threads; t++) EXPECT_EQ(next[t], per_thread) << "thread " << t;
    expect_list_sound();
}

TEST_F(SystemMessages, ConcurrentWritersKeepTheCap) {
    constexpr int threads = 8, per_thread = 2000;
    set_system_message_limits(25, 64);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; t++) {
        writers.emplace_back([] {
            for (int i = 0; i < per_thread; i++) write_system_message(9200, 15, "busy");
        });
    }
    for (std::thread& w : writers) w.join();
    // 16000 writes against a cap of 64 must end at exactly 64, with the blocks of the dropped
    // lines freed, as the allocation counts in expect_list_sound check.
    EXPECT_EQ(kept_texts().size(), 64u);
    expect_list_sound();
}

}  // namespace

int main(int argc, char** argv) {
    // Decided at the first tracked allocation, which comes later.
    SetEnvironmentVariableA("AMAENABLE", "yes");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
