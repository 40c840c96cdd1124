// A queue in a scratch folder with a clock the test moves by hand, and the
// system messages the queue writes collected for inspection.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/queue/queue_messages.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "tests/support/test_support.h"

namespace queuetest {

using testsupport::data_path;

// The hooks are plain functions without a context argument, so the state they read and fill has to
// be global. SetUp resets all three for each test.
inline packed_date test_now;
inline int64_t test_seconds = 1000;
inline std::vector<std::string> messages;

inline int fixed_date(packed_date* out) {
    *out = test_now;
    return 1;
}
inline int64_t fixed_seconds() { return test_seconds; }
inline void collect_message(int source, int level, const char* text) {
    messages.push_back(std::to_string(source) + "/" + std::to_string(level) + " " + text);
}

// The parser's result is ignored: refused text leaves whatever is in the zeroed date, so pass
// twelve valid digits.
inline packed_date date_of(const char* twelve_digits) {
    packed_date d{};
    parse_packed_date_text(twelve_digits, &d);
    return d;
}

inline std::string date_text(const packed_date& d) {
    char text[13];
    return write_packed_date_text(text, &d);
}

// Moves the calendar date but not test_seconds; a test that depends on the seconds clock must
// change that one itself.
inline void advance_clock(int32_t seconds) { add_seconds_to_packed_date(&test_now, seconds); }

class QueueTest : public testing::Test {
protected:
    void SetUp() override {
        test_now = date_of("260314150926");
        test_seconds = 1000;
        messages.clear();
        // The clocks and the message writer go in before queue_startup, so the start already runs
        // on test time and its messages are collected.
        set_packed_date_source(fixed_date);
        set_queue_seconds_clock(fixed_seconds);
        set_queue_message_writer(collect_message);
        queue_configure(dir.path().c_str(), 1800, 16, 0);
        queue_startup();
    }
    void TearDown() override {
        // The queue shuts down while the hooks are still set and its folder still exists, since
        // dir is destroyed after TearDown.
        queue_shutdown();
        set_packed_date_source(nullptr);
        set_queue_seconds_clock(nullptr);
        set_queue_message_writer(nullptr);
    }

    std::string path_of(const std::string& name) const { return dir.file(name); }
    std::string stem_of(const job_record* job) const {
        return std::string(job->control_name).substr(0, 8);
    }
    std::string control_text(const job_record* job) const {
        return testsupport::read_file(path_of(job->control_name));
    }
    std::string first_line(const job_record* job) const {
        std::string text = control_text(job);
        // Without a line end, find returns npos and substr gives the whole text.
        return text.substr(0, text.find("\r\n"));
    }

    testsupport::ScratchDir dir{"queue"};
};

}  // namespace queuetest
