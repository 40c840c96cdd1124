/*
 * Works off correction requests, mail files waiting in a folder that tell the daemon a message was
 * or was not spam, and saves files under unique names. ProcessCorrections skips a folder known to
 * be empty, lists the names and gives each file to learn_file, which adjusts the address lists and
 * then trains the word database until the message falls on the wanted side of the threshold. A
 * learned file is deleted, an unreadable one is moved aside, and a database error leaves it in
 * place. The memory of empty folders is shared by all callers under one lock.
 */
#include "antispam/correction/correction_mail.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/bayes/token_bag.h"
#include "antispam/checks/core_addresses.h"
#include "antispam/checks/header_tests.h"
#include "antispam/checks/subject_tag.h"
#include "antispam/database/spam_databases.h"
#include "antispam/lib/file_stamp.h"
#include "antispam/lib/mime_part.h"
#include "antispam/lib/text_utils.h"
#include "antispam/preprocess/message_preprocess.h"
#include "antispam/report/banner.h"
#include "antispam/report/daemon_clock.h"
#include "antispam/report/spam_log.h"
#include "antispam/report/spam_statistics.h"

namespace skorvel {

namespace {

// Exactly 32 letters, one for each 5-bit value, without I, O, 0 and 1. EncodeLetters32 masks with
// 31, so the index always fits.
constexpr char kLetters32[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// An index from the top of the message, headers included, and itself still searched.
constexpr std::size_t kLastHarvestLine = 100;

bool file_exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Nearly every job finds both correction folders without requests, and
// listing a folder cost more than most steps of judging the message. A
// folder's write time changes whenever a name is added, removed or renamed
// in it, so a folder whose stamp is still the one it had when it was last
// listed empty is not listed again.
struct seen_empty {
    TFileStamp stamp;
    // Taken just before the stamp. A change right after a stamp can leave the write time as it
    // was, so StampTooRecent gets both times before the entry is relied on.
    FILETIME stampedAt{};
};
std::mutex empty_folders_lock;
// Allocated once and never destroyed, so a thread still running at process exit does not meet a
// dead map. Touch it only with the lock held.
std::map<std::string, seen_empty>& empty_folders = *new std::map<std::string, seen_empty>;

// A folder that does not exist never counts as known empty, whatever was remembered for it.
bool still_empty(const std::string& directory, const TFileStamp& stamp) {
    std::lock_guard<std::mutex> hold(empty_folders_lock);
    auto found = empty_folders.find(directory);
    return found != empty_folders.end() && stamp.exists && found->second.stamp == stamp &&
           !StampTooRecent(stamp, found->second.stampedAt);
}

void remember_empty(const std::string& directory, const TFileStamp& stamp, const FILETIME& stampedAt, bool empty) {
    std::lock_guard<std::mutex> hold(empty_folders_lock);
    if (empty)
        empty_folders[directory] = {stamp, stampedAt};
    else
        empty_folders.erase(directory);
}

bool is_harvest_char(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '*': case '+': case '-':
        case '.': case '/': case '@': case '\\': case '^': case '_': case '~':
            return true;
        default:
            return false;
    }
}

// Lower case and with the colon, because they are compared with the lowered start of a header
// line.
const char* kAddressHeaders[] = {"return-path:", "from:", "sender:", "resent-from:", "reply-to:"};

void adjust_lists(const TSkorvelSettings& settings, const services_table& core, const std::string& jobId,
                  TSQLiteDatabase& lists, TCorrectionKind kind, const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) {
        // Local addresses never enter or leave either list through a correction. Headers without
        // an address add empty strings, which end here.
        if (address.empty() || IsLocalAddress(core, address)) continue;
        if (kind == ckNoSpam) {
            if (ListAdd(lists, lkWhite, address)) WriteLog(settings, 'A', jobId, "WH+: " + address);
            // Asked first so that the log shows a removal only when the address was really listed.
            if (ListContains(lists, lkBlack, address)) {
                ListDelete(lists, lkBlack, address);
                WriteLog(settings, 'R', jobId, "BL-: " + address);
            }
        } else {
            if (ListContains(lists, lkWhite, address)) {
                ListDelete(lists, lkWhite, address);
                WriteLog(settings, 'R', jobId, "WH-: " + address);
            }
            if (ListAdd(lists, lkBlack, address)) WriteLog(settings, 'A', jobId, "BL+: " + address);
        }
    }
}

// The training rounds grow from 1 to 10000 so that even a message far on the
// wrong side crosses the threshold in a bounded number of passes; with a
// threshold no probability can cross (0 % or 100 %) the passes stop at the
// cap instead of running for ever.
constexpr int kMaxTrainingPasses = 200;

// Learns one file. Exceptions pass through to ProcessCorrections, which decides by their type what
// becomes of the file.
void learn_file(const TSkorvelSettings& settings, const services_table& core, const std::string& jobId,
                const std::string& path, TSQLiteDatabase& lists, TSQLiteDatabase& words, TCorrectionKind kind) {
    TMyStringList lines;
    lines.LoadFromFile(path);
    // Done before anything else reads the lines, so the tag is not learned as part of the message.
    RemoveSubjectTag(settings, lines);
    if (!settings.IgnoreWhite) {
        std::vector<std::string> addresses;
        std::size_t index = 0;
        // The headers end at the first empty line. The loop counts on UnfoldHeaderLine to move
        // index past the header it returns, folded lines included.
        while (index < lines.Count() && !lines[index].empty()) {
            std::string header = TKordMimePart::UnfoldHeaderLine(lines, index);
            // Sixteen characters are enough, as the longest names in the table have twelve.
            std::string lower = LowerCase(header.substr(0, 16));
            for (const char* name : kAddressHeaders)
                if (StartsWith(lower, name)) {
                    addresses.push_back(AngleAddress(TrimSpaces(TextAfter(header, ":"))));
                    break;
                }
        }
        // The index now stands at the end of the headers, so this searches the body. If the
        // headers already run past the last harvest line, nothing is searched.
        HarvestAddresses(index, lines, addresses);
        adjust_lists(settings, core, jobId, lists, kind, addresses);
    }
    TQuickHashStrings bag;
    TMyStringList work;
    // PreprocessMessage and PrepareForTokens work on this copy; the log line below still takes its
    // address from the untouched lines.
    work.AddStrings(lines);
    PreprocessMessage(settings, work, bag);
    PrepareForTokens(settings, work);
    WriteLog(settings, 'C', jobId, "from: " + HeaderFromAddress(lines));
    TokenizeMessage(settings, work.Text(), bag);
    // Opened before the counts are looked up and committed after they are stored, so reading,
    // raising and writing them back form one piece of work. The list changes above come before it.
    TTrainingWork training(words);
    LookupTokens(settings, bag, words);
    long long rounds = 0;
    if (bag.Count() == 0) {
        WriteLog(settings, 'C', jobId, "Without tokens!");
    } else {
        const bool spam = kind == ckSpam;
        long double p = CombineProbability(settings, nullptr, bag);
        int step = 1;
        // Runs while the verdict differs from the wanted one. With a threshold of 0.9, a spam
        // correction goes on until p is above 0.9 and a not-spam correction until it is 0.9 or
        // less.
        for (int pass = 0; pass < kMaxTrainingPasses && (p > settings.baySpamProb) != spam; ++pass) {
            AddTokenCounts(bag, spam, rounds > 10, step);
            RecomputeProbabilities(settings, bag);
            rounds += step;
            // The step grows with the rounds done: 1, 2 and so on to 11, then 21 to 101 by tens,
            // 201 to 1001 by hundreds, and 2001 to 10001 by thousands. That takes 38 passes; later
            // ones add 10000 each.
            if (rounds > 10000) step = 10000;
            else if (rounds > 1000) step = 1000;
            else if (rounds > 100) step = 100;
            else if (rounds > 10) step = 10;
            p = CombineProbability(settings, nullptr, bag);
        }
        // The message was already on the right side. It is still learned once, weighted by
        // bayNoSpamBoost for either kind, while rounds stays 0 so that no error is counted below.
        if (rounds == 0) {
            WriteLog(settings, 'C', jobId, "Not needed!");
            AddTokenCounts(bag, spam, false, settings.bayNoSpamBoost);
            RecomputeProbabilities(settings, bag);
        } else {
            WriteLog(settings, 'C', jobId, "Rounds: " + std::to_string(rounds));
        }
    }
    StoreTokens(bag, words);
    training.Commit();
    // Only a message that needed training was misjudged: a spam correction then counts as missed
    // spam, the other kind as a false positive.
    if (rounds > 0) CountEvent(settings, kind == ckSpam ? seMissedSpam : seFalsePositive);
}

}  // namespace

// Treats the bytes as one large number with the last byte lowest and writes it in base 32, so five
// bytes give eight letters. The single byte 0xFF gives 31 and then 7, which reversed reads "H9".
// Empty input gives an empty string.
std::string EncodeLetters32(const std::string& bytes) {
    std::string digits;
    uint32_t buffer = 0;
    int bits = 0;
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        buffer |= static_cast<uint32_t>(static_cast<unsigned char>(*it)) << bits;
        bits += 8;
        while (bits >= 5) {
            digits.push_back(kLetters32[buffer & 31]);
            buffer >>= 5;
            bits -= 5;
        }
    }
    // The bits left over form the leading digit, with zeros above them.
    if (bits > 0) digits.push_back(kLetters32[buffer & 31]);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::string TimeCode() {
    SYSTEMTIME t = LocalNow();
    // The cast comes first to keep the whole product unsigned: its maximum, 2948560164, fits 32
    // bits but not a signed int. Different times can share a product, so callers must still test
    // the name.
    uint32_t product = static_cast<uint32_t>(t.wYear % 100) * t.wMonth * t.wDay * t.wHour * t.wMinute * t.wSecond;
    // A quarter of the milliseconds is at most 249 and fits one byte.
    return EncodeLetters32(PackLong(product) + static_cast<char>(t.wMilliseconds / 4));
}

// The directory must end in a backslash, since the name is appended directly; only the copy used
// to create the folder drops it. After the last try the path is returned even if it exists, so the
// caller has to create the file exclusively.
std::string UniqueFileName(const std::string& directory, const std::string& extension) {
    std::string folder = directory;
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    if (!file_exists(folder)) CreateDirectoryA(folder.c_str(), nullptr);
    std::string path;
    for (int i = 0; i < kUniqueNameTries; ++i) {
        // The time code changes only every four milliseconds, so the tries need time to pass
        // between them.
        Sleep(1);
        path = directory + TimeCode() + "." + extension;
        if (!file_exists(path)) break;
    }
    return path;
}

std::string SaveUniqueFile(const std::string& directory, const std::string& extension, const TMyStringList& lines) {
    const std::string text = lines.Text();
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string path = UniqueFileName(directory, extension);
        // CREATE_NEW settles a race for one name: whoever comes second fails and tries another.
        // Sharing nothing keeps others from opening the file until it is closed.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        DWORD written = 0;
        bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                  written == text.size();
        // The flush stands first so that it runs in any case; the file counts as saved only if
        // write and flush both succeeded.
        ok = FlushFileBuffers(file) && ok;
        CloseHandle(file);
        if (ok) return path;
        DeleteFileA(path.c_str());  // never leave a cut request behind
    }
    return "";
}

void AddIfMailAddress(const std::string& word, std::vector<std::string>& list) {
    // Exactly one '@', and a domain with a dot but no two in a row: "user@host" and
    // "user@host..example" are both dropped.
    if (CountChar(word, '@') != 1) return;
    std::string domain = TextAfter(word, "@");
    if (domain.find('.') == std::string::npos || domain.find("..") != std::string::npos) return;
    list.push_back(word);
}

void HarvestAddresses(std::size_t first, const TMyStringList& lines, std::vector<std::string>& list) {
    // Count() - 1 would wrap to a huge number for an empty list.
    if (lines.Count() == 0) return;
    const std::size_t last = std::min(lines.Count() - 1, kLastHarvestLine);
    for (std::size_t i = first; i <= last; ++i) {
        const std::string_view line = lines[i];
        std::size_t start = 0;
        while (start < line.size()) {
            while (start < line.size() && !is_harvest_char(static_cast<unsigned char>(line[start]))) ++start;
            std::size_t end = start;
            while (end < line.size() && is_harvest_char(static_cast<unsigned char>(line[end]))) ++end;
            if (end > start) AddIfMailAddress(std::string(line.substr(start, end - start)), list);
            start = end;
        }
    }
}

void ProcessCorrections(const TSkorvelSettings& settings, const services_table& core, const std::string& jobId,
                        const std::string& directory, TSQLiteDatabase& lists, TSQLiteDatabase& words,
                        TCorrectionKind kind) {
    // Unlike UniqueFileName, this function adds the backslash itself, so the directory comes
    // without one.
    if (directory.empty()) {
        const std::string text =
            kind == ckSpam ? "SPAM correction address is invalid!" : "NoSPAM correction address is invalid!";
        WriteLog(settings, '?', jobId, text);
        if (core.write_system_message) core.write_system_message(0, 5, (Banner() + " - " + text).c_str());
        return;
    }
    // The stamp before the listing: a request saved while the folder is
    // listed changes the folder after the stamp was taken.
    FILETIME stampedAt;
    GetSystemTimeAsFileTime(&stampedAt);
    const TFileStamp stamp = StampOf(directory);
    if (still_empty(directory, stamp)) return;
    // The names first: files are deleted and renamed while the batch runs.
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + "\\*.cnm").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Files with other extensions do not matter: a folder without .cnm files is remembered as
    // empty too.
    remember_empty(directory, stamp, stampedAt, names.empty());
    if (names.empty()) return;
    WriteLog(settings, 'C', jobId, kind == ckSpam ? "corrections to SPAM" : "corrections to NoSPAM");
    int done = 0;
    for (const std::string& name : names) {
        const std::string path = directory + "\\" + name;
        // The file may have gone since the listing; then it is neither learned nor counted.
        if (file_exists(path)) {
            WriteLog(settings, 'C', jobId, name);
            try {
                learn_file(settings, core, jobId, path, lists, words, kind);
            } catch (const ESQLiteException&) {
                throw;  // the database, not the file: the file waits for the next job
            } catch (const std::exception& e) {
                // The new ending keeps the file out of the *.cnm search, so it is not tried again
                // on every job.
                const std::string aside = path + ".bad";
                MoveFileExA(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING);
                const std::string text = "Correction file moved aside as " + name + ".bad: " + e.what();
                WriteLog(settings, '!', jobId, text);
                if (core.write_system_message) core.write_system_message(0, 5, (Banner() + " - " + text).c_str());
                // Skips the delete below as well as the count.
                continue;
            }
            ++done;
        }
        // Reached only after learn_file has committed, so a request is not lost when learning
        // fails.
        DeleteFileA(path.c_str());
        // Files left over wait for a later call, which lists the folder again because
        // remember_empty keeps no entry for it.
        if (done > settings.bayMaxCorrCnt) break;
    }
}

}  // namespace skorvel
