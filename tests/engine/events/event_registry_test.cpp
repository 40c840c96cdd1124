/*
 * Checks how broadcasts pick handlers, combine their results, and hold off registration while they
 * run. Handlers find their test's scripted object through the user data, count calls there and
 * return the result it prescribes. The registry is shared by the whole process, so each test
 * removes what it registered, mostly through a Registrations object. The last two tests use
 * threads and real sleeps, and therefore take seconds.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "mailcore/engine/events/event_registry.h"

namespace {

// Each registration's user data points at one of these.
struct scripted {
    int result = 0;
    // Atomic because broadcasting threads raise it while the test's own thread reads it.
    std::atomic<int> calls{0};
    int sleep_ms = 0;
};

int scripted_handler(uint32_t, uint32_t, void*, uintptr_t user_data) {
    auto s = reinterpret_cast<scripted*>(user_data);
    // Counted before the sleep, so a non-zero count tells another thread that the handler has been
    // entered and may still be running.
    s->calls++;
    if (s->sleep_ms) Sleep(s->sleep_ms);
    return s->result;
}

// Same signature but another address: it serves as the handler that unregistering must not match.
int other_handler(uint32_t, uint32_t, void*, uintptr_t user_data) {
    reinterpret_cast<scripted*>(user_data)->calls++;
    return 0;
}

// The registry gets a bare address, so the object must outlive its registration.
uintptr_t as_user_data(scripted& s) { return reinterpret_cast<uintptr_t>(&s); }

// Registers handlers and removes them again, so that every test starts from
// an empty registry.
class Registrations {
public:
    // Locals are destroyed in reverse order, so tests declare their scripted objects before the
    // Registrations. Equal entries are fine: each call removes one match, and there is one call
    // for each entry.
    ~Registrations() {
        for (const entry& e : entries_) unregister_event_handler(e.event_class, e.subclass, e.handler);
    }
    void add(uint32_t event_class, uint32_t subclass, scripted& s,
             event_handler_proc handler = scripted_handler) {
        // A failed ASSERT returns at once, so a refused registration is never recorded for
        // removal.
        ASSERT_EQ(register_event_handler(event_class, subclass, handler, as_user_data(s)), 1);
        entries_.push_back({event_class, subclass, handler});
    }

private:
    struct entry {
        uint32_t event_class, subclass;
        event_handler_proc handler;
    };
    std::vector<entry> entries_;
};

// results and calls run in parallel, one element for each handler; a 0 in calls marks a handler
// the broadcast never reached.
struct folding_case {
    const char* name;
    int flag;
    std::vector<int> results;  // of the handlers, in registration order
    int expected;
    std::vector<int> calls;
};

class ResultFolding : public testing::TestWithParam<folding_case> {};

TEST_P(ResultFolding, FoldsHandlerResults) {
    const folding_case& c = GetParam();
    // Sized at construction, because the atomic member makes scripted impossible to copy or move,
    // as push_back would need.
    std::vector<scripted> handlers(c.results.size());
    Registrations registrations;
    for (size_t i = 0; i < handlers.size(); i++) {
        handlers[i].result = c.results[i];
        registrations.add(3, 0, handlers[i]);
    }
    EXPECT_EQ(broadcast_event(3, 1, nullptr, c.flag), c.expected);
    for (size_t i = 0; i < handlers.size(); i++) EXPECT_EQ(handlers[i].calls, c.calls[i]) << i;
}

// With flag 1, a non-zero result from -999 to 999 ends the broadcast and is returned. Larger ones
// lose 1000 towards zero and the broadcast goes on, the latest replacing the earlier: 1500 gives
// 500, then -2000 gives -1000. A zero changes nothing, so -2000, 1500, 0 yields 500, and a lone
// 1000 yields 0. With flag 0 every handler runs and the answer is 0.
INSTANTIATE_TEST_SUITE_P(
    Broadcast, ResultFolding,
    testing::Values(folding_case{"first_small_result_stops", 1, {0, 5, 7}, 5, {1, 1, 0}},
                    folding_case{"large_results_fold", 1, {1500, -2000}, -1000, {1, 1}},
                    folding_case{"later_large_result_wins", 1, {-2000, 1500, 0}, 500, {1, 1, 1}},
                    folding_case{"single_1000", 1, {1000}, 0, {1}},
                    folding_case{"999_stops", 1, {999, 1}, 999, {1, 0}},
                    folding_case{"minus_999_stops", 1, {-999, 1}, -999, {1, 0}},
                    folding_case{"small_after_large_stops", 1, {1500, 3, 4}, 3, {1, 1, 0}},
                    folding_case{"flag_0_ignores_results", 0, {5, 1500, 7}, 0, {1, 1, 1}},
                    folding_case{"all_zero", 1, {0, 0}, 0, {1, 1}}),
    [](const testing::TestParamInfo<folding_case>& info) { return std::string(info.param.name); });

// Subclass 0 stands for any subclass. Of the three events, two have class 5 and one of those has
// subclass 2, hence the counts 2 and 1; the class 0 handlers see all three.
TEST(EventRegistry, MatchesClassAndSubclass) {
    scripted any_event, class_5, class_5_sub_2, class_0_sub_7;
    Registrations registrations;
    registrations.add(0, 0, any_event);
    registrations.add(5, 0, class_5);
    registrations.add(5, 2, class_5_sub_2);
    registrations.add(0, 7, class_0_sub_7);  // class 0: every event, whatever the subclass

    broadcast_event(5, 2, nullptr, 0);
    broadcast_event(5, 3, nullptr, 0);
    broadcast_event(6, 2, nullptr, 0);
    EXPECT_EQ(any_event.calls, 3);
    EXPECT_EQ(class_5.calls, 2);
    EXPECT_EQ(class_5_sub_2.calls, 1);
    EXPECT_EQ(class_0_sub_7.calls, 3);
}

TEST(EventRegistry, HandsDataAndUserDataToTheHandler) {
    struct seen {
        uint32_t event_class = 0, subclass = 0;
        void* data = nullptr;
    } got;
    // A lambda must capture nothing to become a plain function pointer, so the result travels
    // through the user data.
    auto handler = [](uint32_t c, uint32_t s, void* data, uintptr_t user) {
        auto g = reinterpret_cast<seen*>(user);
        *g = seen{c, s, data};
        return 0;
    };
    ASSERT_EQ(register_event_handler(9, 0, handler, reinterpret_cast<uintptr_t>(&got)), 1);
    int payload = 42;
    broadcast_event(9, 4, &payload, 1);
    EXPECT_EQ(got.event_class, 9u);
    EXPECT_EQ(got.subclass, 4u);
    EXPECT_EQ(got.data, &payload);
    // Registered by hand, so removed by hand: got is a local, and a handler left behind would
    // write to it after the test.
    EXPECT_EQ(unregister_event_handler(9, 0, handler), 1);
}

TEST(EventRegistry, UnregisterRemovesTheFirstMatchOnly) {
    scripted first, second;
    first.result = 1;
    second.result = 2;
    ASSERT_EQ(register_event_handler(4, 1, scripted_handler, as_user_data(first)), 1);
    ASSERT_EQ(register_event_handler(4, 1, scripted_handler, as_user_data(second)), 1);
    EXPECT_EQ(unregister_event_handler(4, 2, scripted_handler), 0);  // other subclass
    EXPECT_EQ(unregister_event_handler(4, 1, other_handler), 0);     // other handler
    EXPECT_EQ(unregister_event_handler(4, 1, scripted_handler), 1);
    // The first handler would have stopped the broadcast with 1, so a 2 shows that the earlier
    // registration was the one removed.
    EXPECT_EQ(broadcast_event(4, 1, nullptr, 1), 2);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(unregister_event_handler(4, 1, scripted_handler), 1);
    EXPECT_EQ(unregister_event_handler(4, 1, scripted_handler), 0);
}

TEST(EventRegistry, RefusesNullHandlersAndIsQuietWhenEmpty) {
    EXPECT_EQ(register_event_handler(1, 1, nullptr, 0), 0);
    EXPECT_EQ(unregister_event_handler(1, 1, nullptr), 0);
    // An empty registry gives 0, which also relies on the other tests having removed their
    // handlers.
    EXPECT_EQ(broadcast_event(1, 1, nullptr, 1), 0);
}

using steady = std::chrono::steady_clock;

double seconds_since(steady::time_point start) {
    return std::chrono::duration<double>(steady::now() - start).count();
}

TEST(EventRegistryWaiting, RegistrationWaitsForARunningBroadcast) {
    scripted slow;
    slow.sleep_ms = 3000;
    Registrations registrations;
    registrations.add(7, 0, slow);

    steady::time_point start = steady::now();
    std::thread broadcaster([] { broadcast_event(7, 1, nullptr, 1); });
    while (slow.calls == 0) Sleep(10);  // the broadcast is in its handler

    scripted late;
    int registered = register_event_handler(8, 0, scripted_handler, as_user_data(late));
    double registered_at = seconds_since(start);
    broadcaster.join();
    EXPECT_EQ(registered, 1);
    // The handler sleeps 3 seconds and the clock starts before its thread does; the 0.1 second
    // difference is slack for timing.
    EXPECT_GE(registered_at, 2.9) << "registered while the broadcast ran";
    EXPECT_EQ(broadcast_event(8, 1, nullptr, 1), 0);
    EXPECT_EQ(late.calls, 1);
    EXPECT_EQ(unregister_event_handler(8, 0, scripted_handler), 1);
}

TEST(EventRegistryWaiting, RegistrationGivesUpWhileBroadcastsNeverPause) {
    scripted busy;
    busy.sleep_ms = 1000;
    Registrations registrations;
    registrations.add(7, 0, busy);

    // Two broadcasters half a handler apart: at any moment one of them runs.
    std::atomic<bool> stop{false};
    auto keep_broadcasting = [&] {
        while (!stop) broadcast_event(7, 1, nullptr, 0);
    };
    std::thread one(keep_broadcasting);
    // Handlers sleep 1000 ms, so a start 500 ms later makes the two overlap: one pauses between
    // broadcasts while the other is halfway through its handler.
    Sleep(500);
    std::thread two(keep_broadcasting);
    Sleep(100);

    scripted never;
    steady::time_point start = steady::now();
    int registered = register_event_handler(8, 0, scripted_handler, as_user_data(never));
    double waited = seconds_since(start);
    // Removal is refused as well while broadcasts run, so this handler stays registered until
    // Registrations removes it after the joins.
    int unregistered = unregister_event_handler(7, 0, scripted_handler);
    // The threads are stopped and joined before any check, since destroying a std::thread that is
    // still joinable ends the program.
    stop = true;
    one.join();
    two.join();

    EXPECT_EQ(registered, 0);
    EXPECT_EQ(unregistered, 0);
    // Registration has to keep trying for at least nine seconds before it reports 0.
    EXPECT_GE(waited, 9.0) << "gave up too early";
    EXPECT_EQ(broadcast_event(8, 1, nullptr, 1), 0);
    EXPECT_EQ(never.calls, 0) << "nothing was registered";
}

}  // namespace
