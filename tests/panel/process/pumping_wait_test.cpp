/*
 * Checks a wait that goes on dispatching messages: it ends on time, does nothing for zero or less,
 * and stops early once the application quits. A thread timer makes the dispatching visible,
 * because its callback runs only when its message is dispatched and then raises the shared tick
 * count.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "panel/core/messages/pumping_wait.h"

namespace {

int g_timer_ticks = 0;
void CALLBACK count_tick(HWND, UINT, UINT_PTR, DWORD) { ++g_timer_ticks; }

TEST(PumpingWait, ZeroOrNegativeReturnsAtOnceWithoutDispatching) {
    g_timer_ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 1, count_tick);
    // Lets the timer fall due without dispatching anything.
    Sleep(30);
    for (int ms : {0, -5}) panel::PumpingWait(ms);
    EXPECT_EQ(g_timer_ticks, 0);
    KillTimer(nullptr, timer);
    MSG m;
    // Takes out timer messages still queued, so that a later test does not dispatch them.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {}
}

TEST(PumpingWait, KeepsDispatchingAndStillEndsOnTime) {
    g_timer_ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, count_tick);
    ULONGLONG start = GetTickCount64();
    panel::PumpingWait(500);
    ULONGLONG took = GetTickCount64() - start;
    KillTimer(nullptr, timer);
    EXPECT_GE(took, 450u);
    EXPECT_LT(took, 2500u);  // messages arriving all the time do not extend the wait
    EXPECT_GT(g_timer_ticks, 5);
}

// Must run last in this program: once the application ends, waits return at once.
TEST(PumpingWaitZ, EndsEarlyWhenTheApplicationQuitsAndLeavesTheQuitForTheMainLoop) {
    PostQuitMessage(7);
    ULONGLONG start = GetTickCount64();
    panel::PumpingWait(5000);
    EXPECT_LT(GetTickCount64() - start, 2000u);
    EXPECT_TRUE(panel::ApplicationTerminating());
    MSG m{};
    // The wait ended early but left the quit message, with its code 7, in the queue.
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 7u);
    start = GetTickCount64();
    // The quit message is gone by now, so this wait ends early on the remembered state alone.
    panel::PumpingWait(5000);
    EXPECT_LT(GetTickCount64() - start, 1000u);
}

}  // namespace
