/*
 * Classifies addresses against a small mail system and checks the result code with the user and
 * host it yields. In these cases 1 is a local target, 0 an address not handled here, -1 a local
 * one that cannot be delivered, 2 the empty sender or an alias leading outside, and -255 an alias
 * file in use. The fixture writes users, aliases and synonyms first and then applies the settings,
 * and the tests go through the classify() wrapper.
 */
#include <gtest/gtest.h>

#include <string>

#include "mailcore/engine/addresses/classify_address.h"
#include "mailcore/engine/messages/system_messages.h"
#include "tests/engine/addresses/address_fixture.h"

using namespace addresstest;
using testsupport::write_file;

namespace {

class Classify : public MailSystem {
protected:
    // A file that really exists, because an alias to a missing file gives -1.
    std::string existing_file;

    void SetUp() override {
        MailSystem::SetUp();
        add_user("info", "U;info;Info Desk");
        add_user("jane", "U;jane;Jane Q. Public");
        existing_file = dir.file("reply.txt");
        write_file(existing_file, "thanks\r\n");
        write_file(settings.alias_file,
                   alias_file_bytes({{"files@local.dom", "file:" + existing_file},
                                     {"nofile@local.dom", "file:" + dir.file("missing.txt")},
                                     {"out@local.dom", "someone@remote.org"},
                                     {"team@local.dom", "jane@local.dom"},
                                     {"c1", "c2"}, {"c2", "c3"}, {"c3", "c4"}, {"c4", "c5"}, {"c5", "c6"},
                                     {"c6", "c7"}, {"c7", "info@local.dom"},
                                     {"d1", "d2"}, {"d2", "d3"}, {"d3", "info@local.dom"}}));
        write_file(settings.synonym_file, synonym_file_bytes({{"sales", "info"}}));
        // The first flag lets info+lists reach info, the second lets jane.q.public stand for the
        // full name "Jane Q. Public".
        settings.autoaddress = AUTOADDRESS_SUBADDRESS | AUTOADDRESS_DOTTED;
        apply();
    }

    int classify(const std::string& address, std::string* user = nullptr, std::string* host = nullptr) {
        char u[kResolvedUserSize], h[kResolvedHostSize];
        int result = classify_address(address.c_str(), u, h);
        if (user) *user = u;
        if (host) *host = h;
        return result;
    }
};

TEST_F(Classify, AddressesOfEveryKind) {
    struct row {
        std::string address;
        int result;
        std::string user, host;
    };
    const row rows[] = {
        {"info@local.dom", 1, "info", ""},
        {"Info Desk <INFO@LOCAL.DOM>", 1, "INFO", ""},
        {"info+lists@local.dom", 1, "info", ""},       // sub-address
        {"jane.q.public@local.dom", 1, "jane.q.public", ""},  // AUTOADDRESS form of the full name
        {"sales@local.dom", 1, "info", ""},            // synonym of the local part
        {"user@dm.dom", 1, "info", "mailhost"},        // DM= domain mailbox
        {"x@daemon.dom", 1, "Daemon:spam.dll", ""},    // daemon domain
        {"staff@local.dom", 1, "staff", "grouphost"},  // group
        {"postmaster@local.dom", 1, "info", ""},
        {"", 1, "info", ""},                           // empty is the postmaster
        {"<>", 2, "<MailSystem>", ""},
        {"out@local.dom", 2, "", ""},                  // alias to a non-local address
        {"team@local.dom", 1, "jane", ""},             // alias to a local user
        {"d1", 1, "info", ""},                         // short chain
        {"files@local.dom", 1, "", ""},                // special target through an alias
        {"nofile@local.dom", -1, "", ""},              // ... whose file is missing
        {"someone@remote.org", 0, "", ""},
        {"host!user", 0, "", ""},
        {"nobody@local.dom", -1, "", ""},
        {"verp.list-x=y@local.dom", 1, "verp.list-x=y", ""},
    };
    for (const row& r : rows) {
        std::string user, host;
        EXPECT_EQ(classify(r.address, &user, &host), r.result) << r.address;
        if (!r.user.empty()) {
            EXPECT_EQ(user, r.user) << r.address;
        }
        // The host is compared for local results only.
        if (r.result == 1) {
            EXPECT_EQ(host, r.host) << r.address;
        }
    }
    std::string user;
    classify("files@local.dom", &user);
    EXPECT_EQ(user, "file:" + existing_file);
}

TEST_F(Classify, SpecialTargetsGivenDirectlyAreRefused) {
    const std::string path = existing_file;
    const std::string given[] = {
        "file:" + path,
        "   file:" + path,
        "FiLe:" + path,
        "<file:" + path + "@local.dom>",
        "< tfile:" + path + "@local.dom>",
        "\"file:" + path + "\"@local.dom",
        "Someone <\"TFILE:" + path + "\"@local.dom>",
        "<@relay.org:daemon:evil.dll@local.dom>",
        "daemon:evil.dll",
        "Filter:rules",
        "public:" + dir.path(),
        "  PUBLIC:" + dir.path() + "@local.dom",
    };
    for (const std::string& address : given) {
        std::string user;
        EXPECT_EQ(classify(address, &user), -1) << address;
        EXPECT_EQ(user.find("file:"), std::string::npos) << address;
    }
}

TEST_F(Classify, AChainOfAliasesIsBrokenOffAfterFourSteps) {
    // Emptied first so that a report left by an earlier test cannot satisfy the search below.
    clear_system_messages();
    // A broken chain gives 0, the same result as a remote address, so the system message is what
    // tells the two apart.
    EXPECT_EQ(classify("c1"), 0);
    bool reported = false;
    for (list_node* n = system_message_list()->first; n; n = n->next) {
        auto* line = static_cast<system_message*>(dlist_element(system_message_list(), n));
        if (std::string(line->text) == "Core: Alias recursion error.") reported = true;
    }
    EXPECT_TRUE(reported);
    clear_system_messages();
}

TEST_F(Classify, ABusyAliasFileMeansTryLater) {
    HANDLE holder = CreateFileA(settings.alias_file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(classify("info@local.dom"), -255);
    CloseHandle(holder);
    EXPECT_EQ(classify("info@local.dom"), 1);
}

TEST_F(Classify, AMissingAliasFileIsNoAlias) {
    DeleteFileA(settings.alias_file.c_str());
    DWORD start = GetTickCount();
    EXPECT_EQ(classify("info@local.dom"), 1);
    // Only the alias made this address known. Without the file it is a local name with no user.
    EXPECT_EQ(classify("out@local.dom"), -1);
    EXPECT_LT(GetTickCount() - start, 2000u);  // answered at once, not retried
}

}  // namespace
