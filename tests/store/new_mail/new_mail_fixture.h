// A new-mail module instance on a scratch directory, and the listing of
// its messages as the store would make it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/store/formats/new_mail/new_mail_module.h"
#include "tests/support/test_support.h"

namespace newmailtest {

// Listing and keeping are separate steps: list() returns summaries without touching the folder,
// and keep_in_folder() puts them in the folder's list, which refresh, rescan and closing the
// folder work from.
class NewMail : public testing::Test {
protected:
    testsupport::ScratchDir dir{"nm"};
    format_module module{};
    void* instance = nullptr;
    folder_record folder{};

    void SetUp() override {
        ASSERT_EQ(fpln_register(nullptr, &module, dir.path().c_str(), 0, &instance), 1);
        // The list has to hold copies, since callers append summaries out of temporary vectors.
        dlist_init(&folder.summary_list, sizeof(message_summary), LIST_COPY_BLOCK, 0);
        folder.summaries = &folder.summary_list;
        folder.module_slot = FORMAT_SLOT_NEW_MAIL;
    }
    void TearDown() override {
        // The folder's list is emptied by the fixture itself; releasing the instance comes after
        // it.
        dlist_clear(&folder.summary_list);
        module.release_instance(instance);
    }
    std::string path(const std::string& name) const { return dir.file(name); }
    bool put(const std::string& name, const std::string& bytes) { return testsupport::write_file(path(name), bytes); }

    // Every summary of a normal (or refresh) listing.
    std::vector<message_summary> list(int refresh = 0) {
        std::vector<message_summary> out;
        message_summary summary;
        void* search = nullptr;
        for (int16_t found = module.find_first_message(instance, refresh, &folder, &summary, &search); found > 0;
             found = module.find_next_message(instance, refresh, &folder, &summary, search))
            out.push_back(summary);
        // The search is ended even when nothing was found, and ending it must also reset the
        // caller's search pointer.
        EXPECT_EQ(module.end_finding_messages(instance, &search), 1);
        EXPECT_EQ(search, nullptr);
        return out;
    }
    void keep_in_folder(const std::vector<message_summary>& summaries) {
        for (const message_summary& s : summaries) dlist_append(&folder.summary_list, &s, 1);
    }
    // Ids are compared without regard to case. The pointer refers into the vector passed in, so
    // that must outlive it; nullptr means no such id.
    const message_summary* find(const std::vector<message_summary>& summaries, const char* id) {
        for (const message_summary& s : summaries)
            if (lstrcmpiA(s.id, id) == 0) return &s;
        return nullptr;
    }
};

}  // namespace newmailtest
