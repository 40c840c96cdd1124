// The one-line notice a user gets through the directory module when new
// mail arrives (nothing without a module).
#pragma once

#include <string>

enum new_mail_notice_flags { NOTICE_RECEIPT = 1, NOTICE_URGENT = 2 };

// The notice text, or "" when none is sent (a receipt without RECEIPTS).
std::string new_mail_notice_text(int flags, const char* sender, const char* subject, int hour, int minute);
void send_new_mail_notice(const char* user, const char* host, int flags, const char* sender, const char* subject);
