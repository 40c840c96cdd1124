// The loop guard of the core's notices: robots, list servers, postmasters
// and empty senders never get a notice, so two servers cannot bounce notices
// at each other for ever.
#pragma once

// 0 when the address is empty, holds "<>", has no bare address, or its local
// part (upper-cased) contains QUILLON, LISTSERV, POSTMASTER or MAILER-DAEMON.
int is_notifiable_address(const char* address);
