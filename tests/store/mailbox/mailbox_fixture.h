// Mailboxes of local users in a scratch mail tree, and new-mail files in
// them.
#pragma once

#include <string>

#include "mailcore/store/mailbox/mailbox_manager.h"
#include "tests/engine/addresses/address_fixture.h"

namespace mailboxtest {

// Gives each test two local users and starts it with lingering switched off, so that the last
// close of a mailbox really closes it. Tests that need idle mailboxes turn lingering on
// themselves.
class Mailboxes : public addresstest::MailSystem {
protected:
    void SetUp() override {
        MailSystem::SetUp();
        add_user("ann", "U;ann;Ann Example");
        add_user("bob", "U;bob;Bob Example");
        int32_t timeout = 60;
        mailbox_cache_setting(0, &timeout);
    }
    void TearDown() override {
        // Mailboxes left open or idle are closed before the base class takes down the mail system
        // they belong to.
        close_all_mailboxes();
        int32_t timeout = 60;
        mailbox_cache_setting(0, &timeout);
        MailSystem::TearDown();
    }
    std::string box(const std::string& user) const { return dir.file("MAIL\\" + user); }
    std::string in_box(const std::string& user, const std::string& name) const { return box(user) + "\\" + name; }
    // The extra text goes in just before the empty line that ends the header, so it must consist
    // of whole header lines, each with its own CR LF.
    bool put_message(const std::string& user, const std::string& name, const std::string& from,
                     const std::string& subject, const std::string& extra = "") {
        return testsupport::write_file(in_box(user, name), "From: " + from + "\r\nSubject: " + subject +
                                                               "\r\nDate: Tue, 15 Dec 2026 10:20:30 +0100\r\n" + extra +
                                                               "\r\nBody of " + subject + "\r\n");
    }
};

}  // namespace mailboxtest
