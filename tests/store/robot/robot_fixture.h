// The list fixture with the robot's settings, messages to the robot made as
// queue jobs, and the run's outcome: its result, error text and the mails
// it queued.
#pragma once

#include <string>
#include <vector>

#include "mailcore/store/robot/robot_process.h"
#include "mailcore/store/robot/robot_settings.h"
#include "tests/store/lists/list_fixture.h"

namespace robottest {

struct mail {
    std::string recipient, data;
};

struct outcome {
    int result = 0;
    std::string error;
    std::vector<mail> mails;

    // The mails to one address.
    std::vector<std::string> to(const std::string& address) const {
        std::vector<std::string> found;
        for (const auto& m : mails)
            if (m.recipient == address) found.push_back(m.data);
        return found;
    }
    std::string all_to(const std::string& address) const {
        std::string text;
        for (const std::string& m : to(address)) text += m + "\n=====\n";
        return text;
    }
};

class RobotSystem : public listtest::ListSystem {
protected:
    robot_settings settings;

    void SetUp() override {
        ListSystem::SetUp();
        settings.name = "Quillon";
        set_robot_settings(settings);
    }
    void TearDown() override {
        set_robot_settings(robot_settings{});
        ListSystem::TearDown();
    }
    void apply() { set_robot_settings(settings); }

    // Runs the robot on a message from the address (envelope and From) with
    // the given body; every mail left in the queue afterwards is collected
    // and taken out.
    outcome run(const std::string& from, const std::string& body, const std::string& subject = "robot test",
                const std::string& envelope = "\x01", job_flags flags = JF_LOCAL) {
        std::string sender = envelope == "\x01" ? from : envelope;
        job_record* job = create_job(QUEUE_CORE, sender.c_str(), nullptr, flags);
        EXPECT_NE(job, nullptr);
        outcome result;
        if (!job) return result;
        add_job_recipient(job, "Quillon@lists.example");
        std::string text = "From: " + from + "\r\nTo: Quillon@lists.example\r\nSubject: " + subject + "\r\n\r\n" + body;
        append_job_data(job, text.data(), static_cast<int>(text.size()));
        char error[256] = "", buffer[1024];
        result.result = robot_process(job, error, buffer, sizeof buffer);
        result.error = error;
        delete_job(job);
        for (const auto& queued : queued_messages()) result.mails.push_back({queued.recipient, queued.data});
        clear_queue();
        return result;
    }

    void clear_queue() {
        queue_scan* scan = nullptr;
        std::vector<job_record*> jobs;
        for (job_record* j = open_queue_scan(QUEUE_CORE, 0, &scan); j; j = next_queue_job(scan)) jobs.push_back(j);
        end_queue_scan(scan);
        for (job_record* job : jobs)
            if (open_job(job) == 1) delete_job(job);
    }
};

}  // namespace robottest
