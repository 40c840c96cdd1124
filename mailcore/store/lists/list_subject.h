// The subject of a list copy: the list's prefix text put in front of (or
// after) the poster's subject, with any copy of the prefix an earlier reply
// carried taken out first, so that a thread keeps one prefix.
#pragma once

#include <string>

#include "mailcore/store/lists/list_records.h"

// The value of the copy's Subject line for the posting's subject (without
// "Subject:"). PREFIXING 0 keeps the subject; 1 puts the prefix after any
// leading reply markers ("Re:", "RE ", "Re[2]:"); other values put it after
// the subject.
std::string list_copy_subject(const list_definition& list, const char* subject);
