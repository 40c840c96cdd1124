// Correction mail: users teach the filter by sending a misjudged message to
// one of two local mailboxes. The job flow stores such a message as a
// new-mail file in that mailbox's directory; at the start of every tested
// job the waiting files are worked through: the senders move between the
// white and black lists, and the message is trained until it would be
// judged the way the user asked.
#pragma once
#include <string>
#include <vector>

#include "antispam/database/sqlite_wrapper.h"
#include "antispam/lib/line_list.h"
#include "antispam/settings/skorvel_settings.h"
#include "sdk/tolvane_module.h"

namespace skorvel {

enum TCorrectionKind { ckNoSpam = 0, ckSpam = 1 };

// Base 32 with the letters "ABCDEFGHJKLMNPQRSTUVWXYZ23456789", most
// significant digit first; leftover bits of the first byte give one more
// leading digit.
std::string EncodeLetters32(const std::string& bytes);
// Eight letters from the local time: the product of the date and time
// fields, then the milliseconds / 4.
std::string TimeCode();
// directory (ending with "\") + time code + "." + extension, for a name no
// file has yet. The directory is created when missing. Names repeat within
// a second (and for whole hours, where a time field is 0), so the search is
// bounded: after kUniqueNameTries names it returns the last one, and the
// exclusive create of the caller then fails.
constexpr int kUniqueNameTries = 1000;
std::string UniqueFileName(const std::string& directory, const std::string& extension);
// Writes the lines (CR LF after each) into a new file created exclusively;
// ten attempts. The path, or empty when every attempt failed.
std::string SaveUniqueFile(const std::string& directory, const std::string& extension, const TMyStringList& lines);

void AddIfMailAddress(const std::string& word, std::vector<std::string>& list);
// Words of address characters from line `first` to line 100 at most.
void HarvestAddresses(std::size_t first, const TMyStringList& lines, std::vector<std::string>& list);

// One batch over directory + "\*.cnm"; at most bayMaxCorrCnt + 1 files.
// A file that cannot be learnt (unreadable, unparsable) is renamed to
// "<name>.bad" so it never blocks the corrections after it; a database
// failure ends the batch and reaches the caller, the file staying for the
// next job.
void ProcessCorrections(const TSkorvelSettings& settings, const services_table& core, const std::string& jobId,
                        const std::string& directory, TSQLiteDatabase& lists, TSQLiteDatabase& words,
                        TCorrectionKind kind);

}  // namespace skorvel
