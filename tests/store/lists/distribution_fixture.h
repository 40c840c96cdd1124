// Lists with members and postings handed to the distribution as the core's
// local delivery hands them: an open job per posting, and the jobs the lists
// leave in the core queue read back whole.
#pragma once

#include <string>
#include <vector>

#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/store/lists/list_distribution.h"
#include "tests/store/lists/list_fixture.h"

namespace listtest {

// A copy of one queued job, so that tests can look at its contents after the job is closed.
struct list_job {
    std::string sender;
    std::vector<std::string> recipients;
    std::string data;
    job_flags flags = 0;
};

// Tests load a list, fill it with add_members(), send a message with post() and read the outcome
// with jobs(). A test that posts again calls clear_queue() in between, since jobs() returns
// everything in the core queue.
class Distribution : public ListSystem {
protected:
    // Members: "address" or "address/options", all active unless the
    // options start with a status letter and a colon ("S:D--").
    void add_members(const char* list_name, const std::vector<std::string>& members) {
        list_definition l = list(list_name);
        open_members open(&l, 0);
        ASSERT_NE(open.get(), nullptr);
        for (const std::string& text : members) {
            member_record m{};
            m.size = sizeof m;
            m.status = MEMBER_ACTIVE;
            std::string address = text, options;
            if (size_t slash = text.find('/'); slash != std::string::npos) {
                address = text.substr(0, slash);
                options = text.substr(slash + 1);
            }
            if (options.size() > 1 && options[1] == ':') {
                // The status is the letter's index in kMemberStatusLetters. "S:D--" gives the
                // index of S and leaves "D--" as options; "S:" leaves none.
                m.status = static_cast<int32_t>(std::string(kMemberStatusLetters).find(options[0]));
                options = options.substr(2);
            }
            // Options not named stay '-', so "-N" sets only the second place. The array is filled
            // to its full size and gets no terminator.
            std::memset(m.options, '-', sizeof m.options);
            std::memcpy(m.options, options.data(), std::min(options.size(), sizeof m.options));
            std::snprintf(m.address, sizeof m.address, "%s", address.c_str());
            ASSERT_EQ(add_member(open.get(), &m), 1) << address;
        }
    }

    member_record member(const char* list_name, const char* address) {
        list_definition l = list(list_name);
        member_record m{};
        m.size = sizeof m;
        open_members open(&l, 1);
        EXPECT_EQ(find_member(open.get(), &m, address), 1) << address;
        return m;
    }

    // Queues the posting, then hands it to the list the way local delivery
    // does; the posting job itself is removed afterwards.
    int post(const char* list_name, const std::string& message, std::string* error = nullptr,
             job_flags flags = 0, const char* sender = "poster@far.example") {
        job_record* job = create_job(QUEUE_CORE, sender, nullptr, flags);
        EXPECT_NE(job, nullptr);
        // The check above does not leave the function; 99 tells the caller that nothing was
        // distributed.
        if (!job) return 99;
        add_job_recipient(job, (std::string(":") + list_name).c_str());
        append_job_data(job, message.data(), static_cast<int>(message.size()));
        // Closed and opened again so that the distribution reads a finished job from the queue, as
        // delivery would.
        close_job(job);
        EXPECT_EQ(open_job(job), 1);
        // Starts empty, so a posting dropped without a reason reports "".
        char text[256] = "";
        int result = distribute_to_list(job, list_name, text);
        if (error) *error = text;
        // The posting lies in the same core queue, and jobs() would count it among the copies.
        delete_job(job);
        return result;
    }

    std::vector<list_job> jobs() {
        std::vector<list_job> out;
        queue_scan* scan = nullptr;
        std::vector<job_record*> found;
        // The scan is finished before any job is opened, so reading a job cannot disturb the walk
        // through the queue.
        for (job_record* j = open_queue_scan(QUEUE_CORE, 0, &scan); j; j = next_queue_job(scan)) found.push_back(j);
        end_queue_scan(scan);
        for (job_record* job : found) {
            if (open_job(job) != 1) continue;
            list_job q;
            q.sender = job->sender ? job->sender : "";
            q.flags = get_job_flags(job);
            // Must come before the recipients and the data are read from the freshly opened job.
            rewind_job(job, 3);
            job_info info{};
            while (char* r = next_job_recipient(job, 0, &info)) q.recipients.push_back(r);
            // Data arrives in pieces of up to 4096 bytes; only a negative count ends the loop, so
            // an empty piece does not cut the copy short.
            char piece[4096];
            int n;
            while ((n = read_job_data_piece(job, piece, sizeof piece)) >= 0) q.data.append(piece, static_cast<size_t>(n));
            close_job(job);
            out.push_back(q);
        }
        return out;
    }

    void clear_queue() {
        queue_scan* scan = nullptr;
        std::vector<job_record*> found;
        // Jobs are collected first and deleted after the scan has ended, so none vanishes under
        // it.
        for (job_record* j = open_queue_scan(QUEUE_CORE, 0, &scan); j; j = next_queue_job(scan)) found.push_back(j);
        end_queue_scan(scan);
        for (job_record* job : found) delete_job(job);
    }
};

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace listtest
