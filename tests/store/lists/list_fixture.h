// A base directory with a list definitions file, a scratch directory and a
// core queue, the core's settings pointing at them and TOLVANE.DAT open.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_settings.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/membership_file.h"
#include "tests/support/test_support.h"

namespace listtest {

// Gives a test a private mail system: a scratch directory with its own LISTS.TOL and queue, the
// process-wide settings pointed at it, and the resource file opened from the folder of the running
// program. SetUp builds these in order of need and TearDown takes them down again, so that nothing
// global leaks into the next test. Tests feed definitions in through load(), read queued mail back
// with queued_messages(), and use open_members where a membership file needs its list locked.
inline std::string program_file(const std::string& name) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

// A fixture file of tests/store/lists/data.
inline std::string fixture(const std::string& name) { return testsupport::read_file(testsupport::data_path(name)); }

class ListSystem : public testing::Test {
protected:
    testsupport::ScratchDir dir{"lists"};

    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_EQ(open_resource_file(program_file("TOLVANE.DAT").c_str(), 1, nullptr), 1);
        set_base_directory(dir.path().c_str());
        CreateDirectoryA(dir.file("SCRATCH").c_str(), nullptr);
        CreateDirectoryA(dir.file("QUEUE").c_str(), nullptr);
        set_scratch_directory(dir.file("SCRATCH").c_str());
        local_mail_settings settings;
        settings.myname = "lists.example";
        settings.list_file = dir.file("LISTS.TOL");
        settings.robot_name = "Quillon";
        set_local_mail_settings(settings);
        queue_configure(dir.file("QUEUE").c_str(), 1800, 16, 0);
        queue_startup();
    }
    void TearDown() override {
        queue_shutdown();
        // Starting from an empty file empties the process-wide table. It has to come before the
        // settings are reset, while they still name this LISTS.TOL.
        write_lists("");
        lists_startup();
        set_local_mail_settings(local_mail_settings{});
        set_scratch_directory(nullptr);
        close_resource_file(nullptr);
    }

    void write_lists(const std::string& text) { testsupport::write_file(dir.file("LISTS.TOL"), text); }
    void load(const std::string& text) {
        write_lists(text);
        lists_startup();
    }
    std::string lists_file() { return testsupport::read_file(dir.file("LISTS.TOL")); }

    list_definition list(const char* name) {
        list_definition d{};
        char error[128] = "";
        // EXPECT is used because a function that returns a value cannot hold ASSERT. After a
        // failure the caller goes on with what d holds.
        EXPECT_EQ(find_list(&d, name, 0, nullptr, error, nullptr), 0) << error;
        return d;
    }

    // The messages waiting in the core queue: recipient and data of each.
    struct queued {
        std::string recipient, data;
    };
    std::vector<queued> queued_messages() {
        std::vector<queued> out;
        queue_scan* scan = nullptr;
        std::vector<job_record*> jobs;
        // The scan is run to its end and closed before a job is opened, so reading the jobs does
        // not overlap with walking the queue.
        for (job_record* j = open_queue_scan(QUEUE_CORE, 0, &scan); j; j = next_queue_job(scan)) jobs.push_back(j);
        end_queue_scan(scan);
        for (job_record* job : jobs) {
            if (open_job(job) != 1) continue;
            queued q;
            rewind_job(job, 3);
            job_info info{};
            // Just the first recipient is taken; a job with several shows up once.
            if (char* r = next_job_recipient(job, 0, &info)) q.recipient = r;
            char line[2048];
            while (read_job_data_line(job, line, sizeof line)) q.data += line;
            close_job(job);
            out.push_back(q);
        }
        return out;
    }
};

// Holds a list's lock and its membership file open for the scope.
class open_members {
public:
    // The lock comes first because a membership file does not open without it. A lock the thread
    // already holds counts as taken here too, so the destructor frees it for the outer scope as
    // well.
    open_members(list_definition* list, int mode) : list_(list) {
        locked_ = lock_list(list->name, 0) == 1;
        handle_ = open_membership_file(list, mode);
    }
    ~open_members() {
        // The file is closed while the lock is still held, the reverse of the order in the
        // constructor.
        if (handle_) close_membership_file(handle_);
        if (locked_) unlock_list(list_->name);
    }
    membership_handle* get() const { return handle_; }

private:
    // Not owned: the definition has to outlive this object, whose destructor reads its name.
    list_definition* list_;
    bool locked_;
    membership_handle* handle_;
};

}  // namespace listtest
