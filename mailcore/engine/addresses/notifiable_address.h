// The loop guard of everything that answers or relays mail automatically:
// no notice, list copy or robot answer goes to an address that is itself an
// automatic mailer, or to none.
#pragma once

// 0 when the address is empty, holds "<>", has no bare address, or its local
// part holds QUILLON, LISTSERV, POSTMASTER or MAILER-DAEMON (in any case);
// else 1.
int is_notifiable_address(const char* address);

// The one address a notice may go to: the text must be a single address
// (no list: "ann@far.example, victim@other.example" names two people, and
// a notice goes to at most one) whose bare form is a plain mailbox (printable
// characters, no blanks, quotes, brackets or separators, at most one "@"
// with text on both sides). 1 with the bare address in out, else 0.
int single_notice_address(const char* text, char* out, int size);
