// The loop guard of everything that answers or relays mail automatically:
// no notice, list copy or robot answer goes to an address that is itself an
// automatic mailer, or to none.
#pragma once

// 0 when the address is empty, holds "<>", has no bare address, or its local
// part holds QUILLON, LISTSERV, POSTMASTER or MAILER-DAEMON (in any case);
// else 1.
int is_notifiable_address(const char* address);
