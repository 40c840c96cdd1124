// Tests on the header of the message the daemon filters: the sender
// addresses, the virus mark and the headers that block a message. The
// header ends at the first empty line.
#pragma once

#include <string>

#include "antispam/lib/line_list.h"
#include "antispam/settings/skorvel_settings.h"

namespace skorvel {

// Lower-case bare address of the first From: (Sender:) header; empty when none.
std::string HeaderFromAddress(const TMyStringList& lines);
std::string HeaderSenderAddress(const TMyStringList& lines);
// The address in angle brackets of the first Return-Path: header.
std::string HeaderReturnPath(const TMyStringList& lines);

// The connecting peer's IPv4 address in a Received header, as receiving
// modules write it in the comment after the "from" name: "(a.b.c.d)" or
// "(name [a.b.c.d])". Empty when the comment holds no such address.
std::string ReceivedPeerAddress(const std::string& header);

// The VirusTag setting inside a header line (not at its start), case ignored.
bool HasVirusTag(const TSkorvelSettings& settings, const TMyStringList& lines);
// A header line that begins with one item of the BlockTag list, case ignored.
bool HasBlockedHeader(const TSkorvelSettings& settings, const TMyStringList& lines);

std::string LowerCase(const std::string& text);  // ASCII letters only

}  // namespace skorvel
