/*
 * Loads the settings into one struct from an INI file and saves them back through a temporary
 * copy. ReadSettings starts from the struct's defaults and replaces each one only when ini_file
 * finds a usable value, so a missing or malformed entry does not stop a call. WriteSettings goes
 * the other way: write_keys sets the same keys in the copy, which replaces the file only if every
 * step worked. The password passes through protect_password on the way out and unprotect_password
 * on the way in. A key added to one direction must be added to the other, with matching
 * conversions, or its value is lost between calls.
 */
#include "antispam/settings/skorvel_settings.h"

#include <windows.h>
#include <wincrypt.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fstream>

#include "common/files/file_replace.h"

namespace skorvel {

namespace {

// The file never holds the password in clear text: it is sealed with the
// machine's data protection and stored as this marker followed by hex.
constexpr const char* protected_marker = "{dpapi}";

// Cuts blanks and control characters, everything up to 0x20, from both ends. The casts to unsigned
// matter: with a signed char, accented letters would be negative and be cut too. Text of blanks
// only gives an empty string.
std::string trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) b++;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) e--;
    return text.substr(b, e - b);
}

struct ini_file {
    // This must be a full path: the platform's INI calls look for a bare file name in the Windows
    // directory.
    std::string path;

    // Tells a missing key from an empty one, which the platform call alone does not: the default
    // it returns for a missing key is a control character not expected in a value. "Queue=" leaves
    // an empty probe and counts as present. Four bytes are enough, since only the first two are
    // looked at.
    bool has(const char* section, const char* key) const {
        char probe[4];
        const char* absent = "\x01";
        GetPrivateProfileStringA(section, key, absent, probe, sizeof probe, path.c_str());
        return !(probe[0] == '\x01' && probe[1] == 0);
    }

    // The fallback is for a missing key only; a key that is present but empty gives an empty
    // string, so a user can blank out a default text.
    std::string text(const char* section, const char* key, const std::string& fallback) const {
        if (!has(section, key)) return fallback;
        std::string buffer(4096, '\0');
        for (;;) {
            DWORD n = GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                                               path.c_str());
            // The call cuts a long value without an error and then returns the buffer size less
            // one. With 4096 bytes, an answer of 4095 may therefore be a cut value, and the read
            // is repeated with 8192, and so on until there is room to spare.
            if (n < buffer.size() - 1) return buffer.substr(0, n);
            buffer.resize(buffer.size() * 2);
        }
    }

    // A decimal number that fits an int; anything else (letters, an empty
    // value, a number too large) is no number at all, so the caller keeps
    // its default rather than a clamped value.
    bool number(const char* section, const char* key, int& out) const {
        if (!has(section, key)) return false;
        std::string value = trim(text(section, key, ""));
        if (value.empty()) return false;
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(value.c_str(), &end, 10);
        // Each test catches a different bad value: "12abc" leaves text at end, a number beyond
        // long long sets ERANGE, and 3000000000 parses but exceeds INT_MAX. errno is cleared
        // beforehand because strtoll does not reset it on success. On failure out stays untouched,
        // so callers must test the result before they use it.
        if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
        out = static_cast<int>(v);
        return true;
    }

    // A number below lowest is treated like a bad one and gives the fallback; it is not raised to
    // the limit. With lowest 0 and fallback 2, "-5" gives 2.
    int integer(const char* section, const char* key, int fallback, int lowest = INT_MIN) const {
        int v;
        return number(section, key, v) && v >= lowest ? v : fallback;
    }

    // Any number but 0 is true, so "-1" is true as well; words such as "yes" are no number and
    // keep the fallback.
    bool boolean(const char* section, const char* key, bool fallback) const {
        int v;
        return number(section, key, v) ? v != 0 : fallback;
    }

    // A whole percent 0..100 as a fraction; outside that range the default.
    double percent(const char* section, const char* key, double fallback) const {
        // "40" becomes 0.40, while "140" or "-1" gives the fallback. whole_percent is the reverse
        // step when writing.
        int v;
        return number(section, key, v) && v >= 0 && v <= 100 ? v / 100.0 : fallback;
    }

    bool write(const char* section, const char* key, const std::string& value) const {
        return WritePrivateProfileStringA(section, key, value.c_str(), path.c_str()) != 0;
    }
};

// Two lowercase digits for each byte, high half first: 0x3F becomes "3f". Sealed data may contain
// zero bytes and line ends, which an INI value cannot hold.
std::string to_hex(const BYTE* bytes, DWORD length) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (DWORD i = 0; i < length; i++) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Reverses to_hex. An odd length is refused first, so text[i + 1] exists for each pair. In a pair
// such as "4g" strtol stops at the "g", which makes the whole text invalid; out may then already
// hold the bytes before it, so it is of use only after true.
bool from_hex(const std::string& text, std::string& out) {
    if (text.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        char pair[3] = {text[i], text[i + 1], 0};
        char* end = nullptr;
        long v = std::strtol(pair, &end, 16);
        if (*end) return false;
        out += static_cast<char>(v);
    }
    return true;
}

// An empty result has two meanings, no password or a failed sealing; write_keys tells them apart
// by looking at the password itself.
std::string protect_password(const std::string& clear) {
    if (clear.empty()) return "";
    DATA_BLOB in{static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE*>(const_cast<char*>(clear.data()))};
    DATA_BLOB out{};
    // The machine-wide flag lets the file be read under another account on the same machine, as
    // the dialog and the mail server need not run under the same one. The other flag forbids
    // prompts, which a process without a desktop could not answer.
    if (!CryptProtectData(&in, L"skorvel", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return "";  // the caller keeps the old value rather than write it in clear
    }
    std::string stored = protected_marker + to_hex(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return stored;
}

// Damaged hex or data sealed on another machine gives an empty password, not an error, so the rest
// of the settings still load.
std::string unprotect_password(const std::string& stored) {
    const std::string marker = protected_marker;
    if (stored.compare(0, marker.size(), marker) != 0) return stored;  // an older file's clear password
    std::string sealed;
    if (!from_hex(stored.substr(marker.size()), sealed)) return "";
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return "";
    std::string clear(reinterpret_cast<char*>(out.pbData), out.cbData);
    // The platform's buffer holds the password in clear, so it is wiped before it is released.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return clear;
}

std::string flag(bool value) { return value ? "1" : "0"; }

// Rounds, because a cast would cut: 0.29 * 100.0 is slightly below 29 in binary floating point and
// would be stored as 28, drifting with each save.
std::string whole_percent(double fraction) { return std::to_string(std::lround(fraction * 100.0)); }

// File names are appended directly to the result, so it has to end in exactly one separator:
// "C:\MAIL" gains one and "C:\MAIL\" stays as it is. An empty directory becomes a lone backslash.
std::string with_backslash(const std::string& dir) {
    return !dir.empty() && dir.back() == '\\' ? dir : dir + "\\";
}

}  // namespace

std::string SettingsFileName(const TCoreFacts& core, const std::string& parameter) {
    return with_backslash(core.baseDir) + (parameter.empty() ? "skorvel" : parameter) + ".ini";
}

// The first line beginning with MAILQUEUE, in any case, decides. The split is at the first colon,
// so a drive letter's colon stays in the value, and text from "#" on is dropped: "MailQueue:
// D:\QUEUE # spool" gives "D:\QUEUE". The file is read in binary, so the final carriage return is
// still there for trim to remove.
std::string QueueFromCoreIni(const std::string& baseDir) {
    std::ifstream in(with_backslash(baseDir) + "tolvane.ini", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::string head = line.substr(0, 9);
        for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (head != "MAILQUEUE") continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) return "";
        std::string value = trim(line.substr(colon + 1));
        return trim(value.substr(0, value.find('#')));
    }
    return "";
}

// Every read passes the member's current value as its fallback, so the defaults are kept in one
// place, the struct. With no file at all the result is those defaults plus the directories worked
// out from core.
TSkorvelSettings ReadSettings(const TCoreFacts& core, const std::string& parameter) {
    ini_file f{SettingsFileName(core, parameter)};
    TSkorvelSettings s;
    const char* m = "skorvel";
    s.Enabled = f.boolean(m, "Enabled", s.Enabled);
    s.LogFile = f.text(m, "LogFile", s.LogFile);
    s.TagName = f.text(m, "TagName", s.TagName);
    s.Queue = f.text(m, "Queue", s.Queue);
    s.Debug = f.boolean(m, "Debug", s.Debug);
    s.BayDebug = f.boolean(m, "BayDebug", s.BayDebug);
    s.SpamAddr = f.text(m, "SpamAddr", s.SpamAddr);
    s.NoSpamAddr = f.text(m, "NoSpamAddr", s.NoSpamAddr);
    s.LocalIP = f.text(m, "LocalIP", s.LocalIP);
    s.DynamicHost = f.text(m, "DynamicHost", s.DynamicHost);
    s.Password = unprotect_password(f.text(m, "Password", ""));
    s.BlockTag = f.text(m, "BlockTag", s.BlockTag);
    s.VirusTag = f.text(m, "VirusTag", s.VirusTag);
    // An empty value would put the databases in the working folder of
    // whatever process runs the core.
    s.bayDataDir = f.text(m, "bayDataDir", "");
    s.bayDataDir = with_backslash(s.bayDataDir.empty() ? core.baseDir : s.bayDataDir);
    s.Subject = f.text(m, "Subject", s.Subject);
    s.LogVorLix = f.boolean(m, "LogVorLix", s.LogVorLix);
    s.SpamTrack = f.boolean(m, "SpamTrack", s.SpamTrack);
    s.TrainAlways = f.boolean(m, "TrainAlways", s.TrainAlways);
    s.IgnoreWhite = f.boolean(m, "IgnoreWhite", s.IgnoreWhite);
    s.WhitelistText = f.text(m, "WhitelistText", s.WhitelistText);
    s.BlockText = f.text(m, "BlockText", s.BlockText);
    s.DebugText = f.text(m, "DebugText", s.DebugText);
    s.ProbText = f.text(m, "ProbText", s.ProbText);
    s.SpamText = f.text(m, "SpamText", s.SpamText);
    s.HoneyPot = f.text(m, "HoneyPot", s.HoneyPot);
    s.CleanTime = f.integer(m, "CleanTime", s.CleanTime);
    s.StatRate = f.integer(m, "StatRate", s.StatRate);
    s.ImageParser = f.boolean(m, "ImageParser", s.ImageParser);

    const char* d = "bayDynamic";
    // A negative weight can make a token probability's denominator 0.
    s.bayNoSpamBoost = f.integer(d, "bayNoSpamBoost", s.bayNoSpamBoost, 0);
    s.bayClasifyMaxTokens = f.integer(d, "bayClasifyMaxTokens", s.bayClasifyMaxTokens);
    s.bayMaxCorrCnt = f.integer(d, "bayMaxCorrCnt", s.bayMaxCorrCnt);
    s.bayUnknownProb = f.percent(d, "bayUnknownProb", s.bayUnknownProb);
    s.baySpamProb = f.percent(d, "baySpamProb", s.baySpamProb);
    s.bayOldDays = f.integer(d, "bayOldDays", s.bayOldDays);
    s.bayExpire = f.integer(d, "bayExpire", s.bayExpire);
    s.bayWhiteOldDays = f.integer(d, "bayWhiteOldDays", s.bayWhiteOldDays);
    s.bayForcedWrites = f.boolean(d, "bayForcedWrites", s.bayForcedWrites);
    std::string custom = f.text(d, "CustomHeaders", s.CustomHeaders);
    // The member is rebuilt from the copy in custom without spaces, so "X-A, X-B" becomes
    // "X-A,X-B". The default passes through the same loop.
    s.CustomHeaders.clear();
    for (char c : custom) {
        if (c != ' ') s.CustomHeaders += c;
    }

    const char* t = "bayStatic";
    s.bayMaxLength = f.integer(t, "bayMaxLength", s.bayMaxLength);
    s.bayMinTokenLength = f.integer(t, "bayMinTokenLength", s.bayMinTokenLength);
    s.bayMaxTokenLength = f.integer(t, "bayMaxTokenLength", s.bayMaxTokenLength);

    s.DefaultQueue = core.queueDir;
    // The order of preference is the core's own answer, then the core's INI file, consulted only
    // for an older core, then QUEUE below the base directory. DefaultQueue is thus never empty on
    // return.
    if (s.DefaultQueue.empty() && core.olderThan41) s.DefaultQueue = QueueFromCoreIni(core.baseDir);
    if (s.DefaultQueue.empty()) s.DefaultQueue = with_backslash(core.baseDir) + "QUEUE";
    return s;
}

namespace {

// Every key of the three sections into the file at path, in the readers'
// order, through the platform's INI writer.
bool write_keys(const std::string& path, const TSkorvelSettings& s) {
    ini_file f{path};
    const char* m = "skorvel";
    const char* d = "bayDynamic";
    const char* t = "bayStatic";
    // Values are turned into the text that ReadSettings parses: flags as 1 or 0, fractions as
    // whole percents. A fraction finer than one percent is rounded here, so 0.123 comes back as
    // 0.12. DefaultQueue is left out because it is worked out anew on each read.
    const std::pair<const char*, std::pair<const char*, std::string>> entries[] = {
        {m, {"Enabled", flag(s.Enabled)}},
        {m, {"LogFile", s.LogFile}},
        {m, {"TagName", s.TagName}},
        {m, {"Queue", s.Queue}},
        {m, {"Debug", flag(s.Debug)}},
        {m, {"BayDebug", flag(s.BayDebug)}},
        {m, {"SpamAddr", s.SpamAddr}},
        {m, {"NoSpamAddr", s.NoSpamAddr}},
        {m, {"LocalIP", s.LocalIP}},
        {m, {"DynamicHost", s.DynamicHost}},
        {m, {"Password", ""}},  // written below, sealed
        {m, {"BlockTag", s.BlockTag}},
        {m, {"VirusTag", s.VirusTag}},
        {m, {"bayDataDir", s.bayDataDir}},
        {m, {"Subject", s.Subject}},
        {m, {"LogVorLix", flag(s.LogVorLix)}},
        {m, {"SpamTrack", flag(s.SpamTrack)}},
        {m, {"TrainAlways", flag(s.TrainAlways)}},
        {m, {"IgnoreWhite", flag(s.IgnoreWhite)}},
        {m, {"WhitelistText", s.WhitelistText}},
        {m, {"BlockText", s.BlockText}},
        {m, {"DebugText", s.DebugText}},
        {m, {"ProbText", s.ProbText}},
        {m, {"SpamText", s.SpamText}},
        {m, {"HoneyPot", s.HoneyPot}},
        {m, {"CleanTime", std::to_string(s.CleanTime)}},
        {m, {"StatRate", std::to_string(s.StatRate)}},
        {m, {"ImageParser", flag(s.ImageParser)}},
        {d, {"bayNoSpamBoost", std::to_string(s.bayNoSpamBoost)}},
        {d, {"bayClasifyMaxTokens", std::to_string(s.bayClasifyMaxTokens)}},
        {d, {"bayMaxCorrCnt", std::to_string(s.bayMaxCorrCnt)}},
        {d, {"bayUnknownProb", whole_percent(s.bayUnknownProb)}},
        {d, {"baySpamProb", whole_percent(s.baySpamProb)}},
        {d, {"bayOldDays", std::to_string(s.bayOldDays)}},
        {d, {"bayExpire", std::to_string(s.bayExpire)}},
        {d, {"bayWhiteOldDays", std::to_string(s.bayWhiteOldDays)}},
        {d, {"bayForcedWrites", flag(s.bayForcedWrites)}},
        {d, {"CustomHeaders", s.CustomHeaders}},
        {t, {"bayMaxLength", std::to_string(s.bayMaxLength)}},
        {t, {"bayMinTokenLength", std::to_string(s.bayMinTokenLength)}},
        {t, {"bayMaxTokenLength", std::to_string(s.bayMaxTokenLength)}},
    };
    bool ok = true;
    for (const auto& e : entries) {
        if (e.second.first != std::string("Password")) {
            // The write stands before "&& ok" so that it is still attempted after an earlier key
            // failed; one failure keeps the result false.
            ok = f.write(e.first, e.second.first, e.second.second) && ok;
            continue;
        }
        // In its place among the keys, as the older versions wrote it.
        std::string sealed = protect_password(s.Password);
        // An empty password is written as an empty value, which clears the old one. A password
        // that is set but has no sealed form counts as a failure.
        if (s.Password.empty() || !sealed.empty()) {
            ok = f.write(m, "Password", sealed) && ok;
        } else {
            ok = false;  // could not seal it: the file keeps its previous value
        }
    }
    // The platform may hold the file's text back; this hands it over.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
    return ok;
}

}  // namespace

// The keys go into a copy of the file beside it, which then replaces it in
// one rename: a failure half-way (a full disk, a password that cannot be
// sealed) leaves the settings as they were, and a DAEMON call that reads the
// file meanwhile sees the old settings or the new ones, never a mixture.
bool WriteSettings(const TCoreFacts& core, const std::string& parameter, const TSkorvelSettings& s) {
    const std::string path = SettingsFileName(core, parameter);
    std::string old;
    // A missing file is normal on the first save and starts from empty text. One that exists but
    // cannot be read ends the save, since replacing it would lose whatever else it holds.
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return false;
    }
    file_replacement r{};
    if (!begin_file_replacement(&r, path.c_str(), "wb")) return false;
    // The old text goes in first, so comments and keys that write_keys does not know survive.
    bool ok = std::fwrite(old.data(), 1, old.size(), r.stream) == old.size();
    // fclose stands first so that the stream is closed even after a short write, and its result
    // counts because buffered data may fail only then. It must be closed before write_keys, which
    // has the platform open the same file by name.
    ok = std::fclose(r.stream) == 0 && ok;
    r.stream = nullptr;
    ok = ok && write_keys(r.temp_path, s);
    // Reopened without a change only for the replacement to finish it.
    if (ok) r.stream = std::fopen(r.temp_path, "ab");
    // Catches both a failed step and a failed reopening, for which r.stream is null.
    if (!ok || !r.stream) {
        abandon_file_replacement(&r);
        return false;
    }
    return commit_file_replacement(&r) == 1;
}

}  // namespace skorvel
