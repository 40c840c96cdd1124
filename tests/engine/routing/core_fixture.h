// A queue in a scratch folder with the core's settings, a collector for the
// core's output, and stand-ins for the units routing calls: addresses of
// the domain "local.test" (or without a domain) are local users, delivery
// writes each message as one file into <scratch>\MAIL\<user>\, and
// "loop@local.test"-style aliases come from a table.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/core/core_output.h"
#include "mailcore/engine/core/core_settings.h"
#include "mailcore/engine/poll/core_poll.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/routing/routing_hooks.h"
#include "tests/support/test_support.h"

namespace coretest {

// Held by collect_output while it appends, so that output may arrive from several threads.
inline std::mutex output_mutex;
inline std::string output;
// Set by SetUp for each test. The hooks are plain functions with no pointer to the fixture, so the
// state they need lives in these namespace variables.
inline std::string mail_root;
// Keys have to be lower case, because standin_alias lowers the address before it looks it up.
inline std::map<std::string, std::string> aliases;
inline std::atomic<int> deliveries{0};
// What the stand-in delivery answers for a user (default 0, delivered).
inline std::map<std::string, int> delivery_results;

inline void collect_output(const char* text) {
    std::lock_guard<std::mutex> lock(output_mutex);
    output += text;
}

inline std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast to unsigned char first.
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

inline int standin_classify(const char* address, char* user_out, char* host_out) {
    std::string a = lower(address);
    if (a.find("unknown") == 0) return -1;
    if (a.find("later") == 0) return -255;
    size_t at = a.find('@');
    std::string domain = at == std::string::npos ? "" : a.substr(at + 1);
    if (at != std::string::npos && domain != "local.test") return 0;
    // Without an @ the position is npos, and substr then takes the whole address as the user. The
    // caller's buffers must hold 1024 and 128 bytes.
    std::snprintf(user_out, 1024, "%s", a.substr(0, at).c_str());
    std::snprintf(host_out, 128, "%s", "local.test");
    return 1;
}

// Resolves a single step and leaves chains to the caller: with x mapped to y and y to x, repeated
// lookups go round without end.
inline int standin_alias(char* value_out, const char* address) {
    auto it = aliases.find(lower(address));
    if (it == aliases.end()) return 0;
    std::snprintf(value_out, 181, "%s", it->second.c_str());
    return 1;
}

// Copies the job's message into a new file of the user's mailbox folder.
inline int standin_deliver(job_record* job, const char* target, const char*, char* error_out,
                           const char*, const char*, void*) {
    // A negative entry refuses the message before a file is made: -2 reports a busy mailbox, other
    // negative values a full one. The target is matched exactly as passed, so keys must be in the
    // lower case that standin_classify produces.
    auto it = delivery_results.find(target);
    if (it != delivery_results.end() && it->second < 0) {
        std::snprintf(error_out, 256, "%s", it->second == -2 ? "Mailbox busy" : "Mailbox full");
        return it->second;
    }
    std::string folder = mail_root + "\\" + target;
    // CreateDirectoryA makes just the last folder of a path, so the parent comes first. Both calls
    // fail when the folder exists, which is why their results are ignored.
    CreateDirectoryA(mail_root.c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    char path[MAX_PATH];
    // With 0 as its number the call creates an empty file under a unique name, which reserves that
    // name. The message goes into the same name with .CNM appended, and the reservation is deleted
    // afterwards; mailbox() looks for *.CNM and so never counts it.
    if (!GetTempFileNameA(folder.c_str(), "N", 0, path)) return -2;
    std::string text;
    char line[8192];
    rewind_job(job, 2);
    while (read_job_data_line(job, line, sizeof line)) text += line;
    // Position 2 is the start of the message data. Rewinding again lets the delivery to the next
    // recipient read the message from its beginning.
    rewind_job(job, 2);
    std::string final_path = std::string(path) + ".CNM";
    if (!testsupport::write_file(final_path, text)) return -2;
    DeleteFileA(path);
    deliveries++;
    return it != delivery_results.end() ? it->second : 0;
}

// Gives the contents of the delivered messages, in the order in which the file system lists them.
// A user without deliveries has no folder and gets an empty vector.
inline std::vector<std::string> mailbox(const std::string& user) {
    std::vector<std::string> files;
    WIN32_FIND_DATAA found;
    std::string pattern = mail_root + "\\" + user + "\\*.CNM";
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return files;
    do {
        files.push_back(testsupport::read_file(mail_root + "\\" + user + "\\" + found.cFileName));
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return files;
}

// Hooks not set here stay null through the value initialisation; a test that needs more fills them
// in on its copy and installs that.
inline routing_hooks standin_hooks() {
    routing_hooks hooks{};
    hooks.classify_address = standin_classify;
    hooks.lookup_alias = standin_alias;
    hooks.deliver_local_or_group = standin_deliver;
    return hooks;
}

// Gives each test a fresh queue and clean shared state. SetUp resets the namespace variables and
// counters, applies the settings, then starts the queue and installs the hooks; TearDown shuts the
// queue down while the scratch folder still exists, since members are destroyed after it.
class CoreTest : public testing::Test {
protected:
    void SetUp() override {
        output.clear();
        aliases.clear();
        delivery_results.clear();
        deliveries = 0;
        reset_core_counters();
        set_core_output_sink(collect_output);
        // The folder is not created here; the first delivery does that.
        mail_root = dir.file("MAIL");
        CreateDirectoryA(queue_dir().c_str(), nullptr);
        settings = default_core_run_settings();
        std::snprintf(settings.myname, sizeof settings.myname, "%s", "mx.local.test");
        std::snprintf(settings.logfile, sizeof settings.logfile, "%s", dir.file("JOBS.LOG").c_str());
        configure();
        queue_configure(queue_dir().c_str(), 1800, 16, 0);
        queue_startup();
        set_routing_hooks(standin_hooks());
        set_core_poll_hooks(core_poll_hooks{});
    }
    void TearDown() override {
        queue_shutdown();
        set_routing_hooks(routing_hooks{});
        set_core_output_sink(nullptr);
    }

    // Hands the current settings to the core. A test that edits settings has to call it again, as
    // SetUp has already passed on the earlier values.
    void configure() { core_configure(settings, nullptr, 0, nullptr, 0); }
    std::string queue_dir() const { return dir.file("QUEUE"); }
    std::string log_text() const { return testsupport::read_file(dir.file("JOBS.LOG")); }

    // A closed core-queue job.
    job_record* make_job(const char* sender, std::vector<std::string> recipients,
                         const std::string& message, job_flags flags = JF_LOCAL) {
        job_record* job = create_job(QUEUE_CORE, sender, nullptr, flags);
        EXPECT_NE(job, nullptr);
        if (!job) return nullptr;
        for (auto& r : recipients) EXPECT_EQ(add_job_recipient(job, r.c_str()), 1);
        // The whole message goes in as one piece, line ends included.
        EXPECT_EQ(append_job_data_line(job, message.c_str()), 1);
        EXPECT_EQ(close_job(job), 1);
        release_job(job);
        return job;
    }

    std::vector<job_record*> jobs_of(int type) {
        std::vector<job_record*> got;
        queue_scan* scan = nullptr;
        for (job_record* j = open_queue_scan(type, 0, &scan); j; j = next_queue_job(scan)) {
            got.push_back(j);
        }
        end_queue_scan(scan);
        return got;
    }

    // Every recipient of an open job with its state.
    std::vector<std::pair<std::string, int>> recipients_of(job_record* job) {
        std::vector<std::pair<std::string, int>> got;
        rewind_job(job, 1);
        job_info info{};
        while (const char* r = next_job_recipient(job, 0, &info)) {
            // The state belongs to the recipient just returned, so it has to be read before the
            // next call moves on.
            got.push_back({r, job->recipient_state});
        }
        return got;
    }

    std::string data_of(job_record* job) {
        std::string text;
        char line[8192];
        rewind_job(job, 2);
        // A negative result ends the data, while a length of 0 does not. Appending by length keeps
        // NUL bytes and joins lines that are longer than the buffer.
        for (int n; (n = read_job_data_piece(job, line, sizeof line)) >= 0;) text.append(line, static_cast<size_t>(n));
        rewind_job(job, 2);
        return text;
    }

    testsupport::ScratchDir dir{"core"};
    core_run_settings settings{};
};

}  // namespace coretest
