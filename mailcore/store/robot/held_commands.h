// Robot commands held for confirmation. A command that would change a list
// on the strength of the From address alone is not carried out at once: it
// is kept in "<id>.RCF" in the SCRATCH directory, and the address it speaks
// for is mailed the id. Only a reply from that address that carries the id
// back (the OK command) runs it, so a forged From changes nothing.
#pragma once

#include <string>

// Held commands older than this are void.
constexpr int kHeldCommandDays = 7;

// Keeps the command line for the address and mails the address the request.
// 1 held and mailed; 0 no SCRATCH directory, no free id, or the request could
// not be sent (nothing is then kept).
int hold_robot_command(const char* address, const char* command_line);

// The command held under the id (exactly 16 hexadecimal digits) when the
// reply comes from the address it was held for (ignoring case): 1 with the
// line, the held file then deleted; 0 no such command (or void); -1 another
// address (the command stays held).
int take_held_command(const char* id, const char* reply_address, std::string* line_out);
