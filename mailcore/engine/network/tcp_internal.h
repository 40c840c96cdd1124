// What the TCP client's units share.
#pragma once

#include <cstddef>

#include "mailcore/engine/network/tcp_client.h"

bool session_logging_on();
// The text as the session log may show it: arguments of PASS, APOP and AUTH
// replaced by "****".
void mask_credentials(const char* text, char* out, size_t size);
// The Winsock error of this thread with its text, for the numbered lines.
int socket_error();
