// Definition files: reading, writing, loading in order, the one-time
// conversion of SPAMDEF.TOL and saving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/store/content_control/cc_definition.h"
#include "tests/support/test_support.h"

namespace {

// The definition list, the base directory and cc_rules_changed belong to the process, not to the
// test. SetUp points the base directory at the scratch folder, and TearDown frees the list and
// clears the flag so that the next test starts without them.
class CcDefinitions : public testing::Test {
protected:
    void SetUp() override { set_base_directory(base.path().c_str()); }
    void TearDown() override {
        release_cc_definitions();
        cc_rules_changed = 0;
    }
    // Collects the elements in list order. The pointers still belong to the list and are stale
    // after release_cc_definitions, so call this again after each new load.
    std::vector<cc_definition*> loaded() {
        std::vector<cc_definition*> all;
        list_header* list = cc_definition_list();
        for (list_node* n = list->first; n; n = n->next) all.push_back(static_cast<cc_definition*>(dlist_element(list, n)));
        return all;
    }
    testsupport::ScratchDir base{"ccd"};
};

TEST_F(CcDefinitions, KeysValuesAndTheWrittenForm) {
    testsupport::write_file(base.file("ONE.PNC"),
                            "SetName = Basic set\r\n"
                            "rulefile=rules.ccr\r\n"
                            "Blacklist   =   C:\\lists\\black.txt\r\n"
                            "TriggerWeight = -15x\r\n"
                            "Action = 4\r\n"
                            "Parameter = C:\\quarantine\r\n"
                            "Flags = 29\r\n"
                            "no separator here\r\n"
                            "Unknown = 5\r\n"
                            "MaxSize = 4096\r\n"
                            "End\r\n"
                            "Order = 99\r\n");
    cc_definition d;
    // The result counts the recognised keys: SetName, rulefile, Blacklist, TriggerWeight, Action,
    // Parameter, Flags and MaxSize make 8. The line without a separator, the unknown key and End
    // add nothing, and reading stops at End.
    EXPECT_EQ(read_cc_definition_file(base.file("ONE.PNC").c_str(), &d), 8);
    EXPECT_STREQ(d.set_name, "Basic set");
    // Keys match in any case, and blanks around the equals sign are not part of the value.
    EXPECT_STREQ(d.rule_file, "rules.ccr");
    EXPECT_STREQ(d.blacklist, "C:\\lists\\black.txt");
    // A number is read up to the first character that does not fit, so "-15x" gives -15.
    EXPECT_EQ(d.trigger, -15);
    EXPECT_EQ(d.action, 4);
    EXPECT_EQ(d.flags, 29u);  // enabled, and 4 | 8 | 16 from Flags
    EXPECT_EQ(d.max_size, 4096);
    EXPECT_EQ(d.order, 0);  // after End

    // Enabled = N alone is a valid, disabled definition; each N toggles.
    testsupport::write_file(base.file("OFF.PNC"), "Enabled = N\r\n");
    EXPECT_EQ(read_cc_definition_file(base.file("OFF.PNC").c_str(), &d), 1);
    EXPECT_EQ(d.flags & CC_ENABLED, 0u);
    testsupport::write_file(base.file("OFF.PNC"), "Enabled = no\r\nEnabled = N\r\n");
    read_cc_definition_file(base.file("OFF.PNC").c_str(), &d);
    // Two toggles bring the flag back: on, off, on. The read before left d disabled, and two
    // toggles from there would end at 0, so each read must start from the defaults and not from
    // what the structure held.
    EXPECT_EQ(d.flags & CC_ENABLED, 1u);
    testsupport::write_file(base.file("OFF.PNC"), "\r\n[section]\r\n");
    // Zero means no known key was found; a missing file gives the same answer.
    EXPECT_EQ(read_cc_definition_file(base.file("OFF.PNC").c_str(), &d), 0);
    EXPECT_EQ(read_cc_definition_file(base.file("NONE.PNC").c_str(), &d), 0);

    cc_definition w{};
    w.flags = CC_ENABLED | CC_WEIGHT_HEADERS;
    std::snprintf(w.set_name, sizeof w.set_name, "Set");
    w.trigger = 25;
    w.action = 5;
    w.order = 3;
    std::snprintf(w.rule_file, sizeof w.rule_file, "C:\\r.ccr");
    ASSERT_EQ(write_cc_definition_file(base.file("W.PNC").c_str(), &w), 1);
    // The exact text is compared, so the order of keys counts too. Parameter is written even when
    // empty, while the empty white and black lists are left out. Flags = 5 is CC_ENABLED (1) plus
    // CC_WEIGHT_HEADERS (4).
    EXPECT_EQ(testsupport::read_file(base.file("W.PNC")),
              "Enabled = Y\r\nSetName = Set\r\nTriggerWeight = 25\r\nAction = 5\r\nParameter = \r\n"
              "RuleFile = C:\\r.ccr\r\nLBL_Size = 0\r\nOrder = 3\r\nFlags = 5\r\nEnd\r\n");
    cc_definition back;
    EXPECT_GT(read_cc_definition_file(base.file("W.PNC").c_str(), &back), 0);
    EXPECT_EQ(back.flags, w.flags);
    EXPECT_EQ(back.trigger, 25);
}

TEST_F(CcDefinitions, LoadedInOrderWithPathsInTheBaseDirectory) {
    testsupport::write_file(base.file("B.PNC"), "Order = 2\r\nRuleFile = second.ccr\r\n");
    testsupport::write_file(base.file("A.PNC"), "Order = 7\r\nRuleFile = C:\\rules\\third.ccr\r\nFlags = 2\r\n");
    testsupport::write_file(base.file("C.PNC"), "Order = 2\r\nWhitelist = white.txt\r\n");
    testsupport::write_file(base.file("EMPTY.PNC"), "nothing = known\r\n");
    testsupport::write_file(base.file("SPAMDEF.TOL"), "RuleFile = old.ccr\r\n");
    ASSERT_EQ(load_cc_definitions(nullptr), 1);
    std::vector<cc_definition*> all = loaded();
    // Three of the four .PNC files count: EMPTY.PNC has no known key and is dropped.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->order, 2);
    EXPECT_EQ(all[1]->order, 2);
    EXPECT_EQ(all[2]->order, 7);
    EXPECT_STREQ(all[2]->rule_file, "C:\\rules\\third.ccr");
    // A.PNC was written with Flags = 2, yet CC_EDITING must be clear after loading.
    EXPECT_EQ(all[2]->flags & CC_EDITING, 0u);
    // B.PNC and C.PNC share order 2 and may come in either sequence, so each is recognised by the
    // field it fills. A relative name gets the base directory in front, but an empty one stays
    // empty and does not turn into the bare directory.
    for (cc_definition* d : {all[0], all[1]}) {
        std::string expected = d->rule_file[0] ? base.file("second.ccr") : "";
        EXPECT_EQ(std::string(d->rule_file), expected);
        if (d->whitelist[0]) {
            EXPECT_EQ(std::string(d->whitelist), base.file("white.txt"));
        }
    }
    // .PNC files exist, so SPAMDEF.TOL is left alone.
    EXPECT_TRUE(testsupport::file_exists(base.file("SPAMDEF.TOL")));

    // Saving gives the two of equal order distinct ones, file by file.
    cc_rules_changed = 1;
    ASSERT_EQ(save_cc_definitions(cc_definition_list()), 1);
    EXPECT_EQ(cc_rules_changed, 0);
    std::vector<int> orders;
    for (const char* name : {"A.PNC", "B.PNC", "C.PNC"}) {
        cc_definition d;
        read_cc_definition_file(base.file(name).c_str(), &d);
        orders.push_back(d.order);
    }
    // Saving numbers the list by position, so orders 2, 2, 7 become 0, 1, 2 and A.PNC gets 2.
    // B.PNC and C.PNC share 0 and 1 in either sequence, which is why only their difference and
    // their sum of 1 are checked.
    EXPECT_EQ(orders[0], 2);
    EXPECT_NE(orders[1], orders[2]);
    EXPECT_LT(orders[1] + orders[2], 2);
}

TEST_F(CcDefinitions, SpamdefIsConvertedOnceIntoDefinitionFiles) {
    // Three definitions in one file, each ended in its own way: by a section line, by End, and by
    // the end of the file.
    testsupport::write_file(base.file("SPAMDEF.TOL"),
                            "SetName = Old basic\r\nRuleFile = SpamBust.dat\r\nTriggerWeight = 50\r\n"
                            "[next]\r\n"
                            "SetName = Second\r\nRuleFile = other.ccr\r\nEnd\r\n"
                            "SetName = Third\r\n");
    ASSERT_EQ(load_cc_definitions(nullptr), 1);
    std::vector<cc_definition*> all = loaded();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(std::string(all[0]->path), base.file("BASIC.PNC"));
    EXPECT_STREQ(all[0]->set_name, "Old basic");
    EXPECT_EQ(std::string(all[0]->rule_file), base.file("SpamBust.dat"));
    EXPECT_STREQ(all[1]->set_name, "Second");
    EXPECT_STREQ(all[2]->set_name, "Third");
    // The order follows the position in the old file, and the new files are on disk straight after
    // loading, without a save.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i]->order, i);
        EXPECT_TRUE(testsupport::file_exists(all[i]->path)) << all[i]->path;
    }
    // With the old file gone, a later start has nothing left to convert.
    EXPECT_FALSE(testsupport::file_exists(base.file("SPAMDEF.TOL")));

    // The next start reads the new files.
    release_cc_definitions();
    ASSERT_EQ(load_cc_definitions(nullptr), 1);
    all = loaded();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_STREQ(all[0]->set_name, "Old basic");
    EXPECT_STREQ(all[2]->set_name, "Third");
}

}  // namespace
