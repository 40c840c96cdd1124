#include "antispam/daemon/job_flow.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/bayes/token_bag.h"
#include "antispam/checks/core_addresses.h"
#include "antispam/checks/header_tests.h"
#include "antispam/checks/ip_acl.h"
#include "antispam/checks/list_files.h"
#include "antispam/checks/spam_track.h"
#include "antispam/checks/subject_tag.h"
#include "antispam/correction/correction_mail.h"
#include "antispam/daemon/core_interface.h"
#include "antispam/daemon/data_file.h"
#include "antispam/daemon/connection_pool.h"
#include "antispam/daemon/plugin_cache.h"
#include "antispam/daemon/settings_cache.h"
#include "antispam/database/spam_databases.h"
#include "antispam/lib/comma_list.h"
#include "antispam/lib/line_list.h"
#include "antispam/lib/mime_part.h"
#include "antispam/lib/text_utils.h"
#include "antispam/preprocess/host_folder.h"
#include "antispam/preprocess/message_preprocess.h"
#include "antispam/report/banner.h"
#include "antispam/report/schedule_flags.h"
#include "antispam/report/spam_log.h"
#include "antispam/report/spam_statistics.h"

namespace skorvel {

namespace {

constexpr std::size_t kJobIdLength = 20;
constexpr int kDataPathSize = 1024;

// One DAEMON call's state; everything is reset at every call.
struct TJob {
    services_table core{};  // the call's own copy of the interface
    bool at41 = false;
    TSkorvelSettings settings;
    long settingsGeneration = 0;
    std::string jobId;
    job_flags flags = 0;
    std::string envelopeSender;  // as the core holds it: the only sender that earns white status
    std::string sender;          // the sender the log and the tests name
    std::string hostName;
    uint32_t startTick = 0;
    std::string dataFile;
    std::string spamDir, noSpamDir, correctionDir;
    std::vector<std::string> recipients;
    TDataFile message;
    const TMyStringList& head() const { return message.Head(); }
    // The lines put on top of the message, in the order they were put there:
    // the last one ends up first.
    std::vector<std::string> onTop;
    std::string fromAddress, senderAddress;
    bool localOrigin = false, needsTest = false, testMode = false, correction = false, passwordOk = false,
         honeypot = false, popd = false, blocked = false, white = false;
    // Local as the core knows it: the job's local flag, or the receiving
    // module's own Received line naming a peer in the local networks. Only
    // this earns trust (corrections, white-list learning); the headers an
    // outside sender writes decide at most whether a message is tested.
    bool provenLocal = false;

    void Log(char letter, const std::string& text) const { WriteLog(settings, letter, jobId, text); }
    void Debug(const std::string& text) const {
        if (settings.Debug) Log('D', text);
    }
    void SystemMessage(uint16_t level, const std::string& text) const {
        if (core.write_system_message) core.write_system_message(0, level, (Banner() + " - " + text).c_str());
    }
};

bool folder_exists(const std::string& path) {
    std::string p = path;
    while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    DWORD a = GetFileAttributesA(p.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::string upper_head(const std::string& text, std::size_t count) { return UpperCase(text.substr(0, count)); }

// Sets local origin, needs test and popd; false when the message is the
// server's own and is left alone.
bool analyse_origin(TJob& j) {
    // Only the core's own flag makes a message local: a "verp." envelope
    // sender is text any outside client may send.
    j.localOrigin = (j.flags & JF_LOCAL) != 0;
    j.provenLocal = j.localOrigin;
    j.needsTest = false;
    if (j.localOrigin) {
        if (StartsWith(j.sender, "verp.")) j.Debug("origin by VERP");
        return true;
    }
    if (j.sender.empty()) {
        j.Debug("origin by TolvaneD");
        j.sender = HeaderReturnPath(j.head());
        if (j.sender.empty()) j.sender = j.fromAddress;
        j.needsTest = true;
        return true;
    }
    bool found = false;
    std::size_t index = 0;
    while (index < j.head().Count() && !j.head()[index].empty()) {
        std::string header = TKordMimePart::UnfoldHeaderLine(j.head(), index);
        std::string head = upper_head(header, 10);
        if (StartsWith(head, "X-LISTNAME")) {
            found = true;
            j.localOrigin = true;
            j.needsTest = false;
            j.Debug("origin by listserver");
            break;
        }
        if (StartsWith(head, "RECEIVED")) {
            found = true;
            if ((j.flags & JF_POP3_FETCHED) && UpperCase(header).find("POP3D") != std::string::npos) {
                j.needsTest = true;
                j.localOrigin = false;
                j.popd = true;
                j.Debug("origin by TolvaneD");
                break;
            }
            // The first Received line is the receiving module's own; its
            // peer is the one address here that the sender did not write.
            const std::string peer = ReceivedPeerAddress(header);
            if (!peer.empty()) {
                j.Debug("IP: " + peer);
                j.needsTest = !IsLocalIp(j.settings, j.jobId, peer);
                j.provenLocal = !j.needsTest;
            } else {
                j.needsTest = false;
            }
            j.localOrigin = !j.needsTest;
            break;
        }
    }
    if (!found) {
        if (j.flags & JF_POP3_FETCHED) {
            j.needsTest = true;
            j.localOrigin = false;
        } else {
            j.Debug("origin by Tolvane");
            return false;
        }
    }
    // A local envelope sender writing outside is not taken for an SMTP
    // login: the envelope sender is whatever the client said, and the job
    // carries no mark of a checked login.
    return true;
}

void insert_top(TJob& j, const std::string& text) { j.onTop.push_back(j.settings.TagName + ": " + text); }

// A spam message's header loses its read-receipt requests (each with its
// continuation lines) and gets the subject tag; every other byte stays.
TDataFile::THeadEditor spam_header_editor(const TSkorvelSettings& settings) {
    return [&settings, removing = false](std::size_t, std::string_view line,
                                         std::string& replacement) mutable {
        if (line.empty()) return TDataFile::TLineEdit::Keep;
        if (removing && (line[0] == '\t' || line[0] == ' ')) return TDataFile::TLineEdit::Drop;
        const std::string head = UpperCase(line.substr(0, 20));
        removing = StartsWith(head, "X-CONFIRM-READING-TO") || StartsWith(head, "X-ZFRQC") ||
                   StartsWith(head, "RETURN-RECEIPT-TO");
        if (removing) return TDataFile::TLineEdit::Drop;
        replacement.assign(line);
        return TagSubjectLine(settings, replacement) ? TDataFile::TLineEdit::Replace : TDataFile::TLineEdit::Keep;
    };
}

std::string percent_text(long double p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(p * 100));
    return buffer;
}

std::string probability_text(const char* format, long double p) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, static_cast<double>(p));
    return buffer;
}

int16_t tested_job(TJob& j, TConnectionLease& connections) {
    TSQLiteDatabase& whiteDb = connections.White();
    const TSkorvelSettings& s = j.settings;
    // 19: local senders teach the white list whom they write to.
    const std::string envelope = AngleAddress(j.sender);
    if (!j.testMode && !s.IgnoreWhite && j.provenLocal && !envelope.empty()) {
        if (MatchesListFile(s, envelope, "skexclde.txt")) {
            j.Log('I', "Sender excluded");
        } else {
            for (const std::string& r : j.recipients) {
                if (r.empty() || IsLocalAddress(j.core, r)) continue;
                if (ListContains(whiteDb, lkBlack, r))
                    j.Log('L', "BL: " + r);
                else if (ListAdd(whiteDb, lkWhite, r))
                    j.Log('A', "WH+: " + r);
            }
        }
    }
    // 20, 21
    if ((j.needsTest || j.testMode) && j.recipients.size() == 1 &&
        MatchesListFile(s, AngleAddress(j.recipients[0]), "skexclde.txt")) {
        j.Log('I', "Receiver excluded");
        return kLeaveJob;
    }
    if (!j.needsTest && !j.testMode) return kLeaveJob;

    // 22: waiting corrections first, so this message meets the newest counts.
    TSQLiteDatabase& words = connections.Words();
    if (const std::string lost = TakeBatchFailure(); !lost.empty()) {
        j.Log('!', lost);
        j.SystemMessage(5, "ERROR: " + lost);
    }
    try {
        ProcessCorrections(s, j.core, j.jobId, j.spamDir, whiteDb, words, ckSpam);
        ProcessCorrections(s, j.core, j.jobId, j.noSpamDir, whiteDb, words, ckNoSpam);
    } catch (const std::exception& e) {
        j.Log('!', std::string("Correction: ") + e.what());
        j.SystemMessage(5, std::string("Correction CRASH: ") + e.what());
    }
    // 23
    if (CleaningDue(s)) {
        j.Log('X', "Start cleaning...");
        j.Log('X', "Words neutral records: " + std::to_string(CleanNeutralWords(words, s)));
        j.Log('X', "Words old records: " + std::to_string(CleanOldWords(words, s)));
        j.Log('X', "Whitelist old records: " + std::to_string(CleanOldListEntries(whiteDb, s)));
        SetDatabaseSizes(WordCount(words), ListCount(whiteDb));
        j.Log('X', "End cleaning!");
    }
    // 24
    TQuickHashStrings bag;
    if (j.testMode) j.Log('T', "Testing only!");
    long double p = 0;
    {
        TMyStringList work;
        work.SetText(j.message.Bytes());
        PreprocessMessage(s, *CachedPlugins(HostProgramFolder()), work, bag);
        PrepareForTokens(s, work);
        j.Debug("before parse");
        TokenizeMessage(s, work.Text(), bag);
    }
    // The look-up and the training of this message are one write
    // transaction; making the tokens needs no database, so other jobs'
    // training need not wait for it.
    TTrainingWork training(words);
    j.Debug("before lookup");
    LookupTokens(s, bag, words);
    j.Log(' ', "Tokens: " + std::to_string(bag.Count()));
    // 25: the black list hears all three senders; the white list only the
    // envelope sender the core received, since Sender: and From: are text
    // anyone can write.
    j.white = false;
    const std::string envelopeSender = AngleAddress(j.envelopeSender);
    if (!s.IgnoreWhite) {
        TReadTransaction oneRead(whiteDb);
        bool black = false;
        for (const std::string& a : {envelope, j.senderAddress, j.fromAddress})
            if (!a.empty() && ListContains(whiteDb, lkBlack, a)) black = true;
        if (black)
            j.Log('L', "Is on BL...");
        else
            j.white = !envelopeSender.empty() && ListContains(whiteDb, lkWhite, envelopeSender);
    }
    if (envelopeSender.empty()) j.white = false;
    if (!j.white && !envelopeSender.empty() && MatchesListFile(s, envelopeSender, "skwhite.txt")) {
        j.white = true;
        j.Log('W', "is on skwhite.txt");
    }
    // 26: the verdict.
    bool spam = false;
    bool combined = false;
    TMyStringList debugLines;
    if (j.white && !j.testMode && !j.blocked && !j.honeypot) {
        j.Log('W', "is on WH...");
        if (!s.WhitelistText.empty()) insert_top(j, s.WhitelistText);
        p = 0;
        CountEvent(s, seWhitelisted);
        CountEvent(s, seNoSpam);
    } else {
        if (!j.testMode) {
            if (j.blocked) {
                spam = true;
                j.Log('B', "is on SMTP blacklist...");
                CountEvent(s, seBlockedSpam);
                if (!s.BlockText.empty()) insert_top(j, s.BlockText);
                p = 1;
            } else if (j.honeypot) {
                spam = true;
                j.Log('H', "match HoneyPot!");
                p = 1;
            } else {
                for (const std::string& a : {envelope, j.senderAddress, j.fromAddress})
                    if (!a.empty() && IsFakedLocalAddress(j.core, a)) {
                        spam = true;
                        j.Log('F', "faked sender " + a);
                        p = 1;
                        break;
                    }
            }
        }
        if (!spam) {
            p = CombineProbability(s, &debugLines, bag);
            combined = true;
            spam = p > s.baySpamProb;
        }
        if (!j.testMode) CountEvent(s, spam ? seSpam : seNoSpam);
    }
    // 27
    if (s.BayDebug && !s.DebugText.empty() && combined) {
        // They stand in their list order, so the last goes on top first.
        for (std::size_t k = debugLines.Count(); k-- > 0;)
            insert_top(j, s.DebugText + " " + std::string(debugLines[k]));
    }
    // 28
    if (spam)
        j.Log('S', probability_text("SPAM! %.4f", p));
    else
        j.Log('N', probability_text("noSPAM %.4f", p));
    // 29
    if (!j.testMode) {
        if (s.TrainAlways) {
            AddTokenCounts(bag, spam, false, 1);
            RecomputeProbabilities(s, bag);
            StoreTokens(bag, words);
        } else {
            TouchTokens(bag, words);
        }
    }
    training.Commit();
    connections.FinishWords();
    // 30 - 33
    if (spam) {
        if (s.SpamTrack)
            for (const std::string& r : j.recipients) TrackSpamRecipient(s, r);
        if (!s.SpamText.empty()) insert_top(j, s.SpamText);
    }
    if (!s.ProbText.empty()) insert_top(j, s.ProbText + " " + percent_text(p) + "%");
    insert_top(j, "Passed through antiSPAM test by " + Banner() + " on " + j.hostName + " (" +
                      std::to_string(TickSpan(j.startTick, MilliTick())) + ")");
    // 33, 34: a new file renamed over the old one, so the core reads the old
    // message or the new one, whole. Written as the core writes its own
    // queue files: the rename goes through, the text is not waited for.
    const std::vector<std::string> top(j.onTop.rbegin(), j.onTop.rend());
    TMyStringList::SaveBytesToFile(j.dataFile,
                                   j.message.Rewritten(top, spam ? spam_header_editor(s) : TDataFile::THeadEditor()),
                                   TMyStringList::TSaveMode::RenameWrittenThrough);
    return kLeaveJob;
}

int16_t run_job(TJob& j, job_record* job, const services_table* table, const char* parameter) {
    // 1
    j.core = CopyInterface(table);
    if (!InterfaceAtLeast(j.core, 2, 20)) return kLeaveJob;
    j.at41 = InterfaceAtLeast41(j.core);
    // 2
    const std::string param = parameter ? parameter : "";
    j.startTick = MilliTick();
    const TCoreFacts facts = CoreFactsOf(j.core);
    j.settings = CachedSettings(facts, param);
    j.settingsGeneration = SettingsReads();
    if (j.settings.Queue.empty()) j.settings.Queue = j.settings.DefaultQueue;
    // 3
    if (!j.settings.Enabled) return kLeaveJob;
    // 4
    j.hostName = CoreText(j.core, CORE_VAR_HOST_NAME);
    if (j.hostName.empty()) j.hostName = "-unknown-";
    job_info info{};
    if (!j.core.get_job_info || !j.core.get_job_info(job, &info)) info = job_info{};
    j.flags = info.flags;
    j.envelopeSender = info.sender ? info.sender : "";
    j.sender = j.envelopeSender;
    j.jobId.assign(info.job_id, strnlen(info.job_id, kJobIdLength));
    // 5
    if (j.flags & JF_NOFILTER) {
        j.Debug("JF_NOFILTER");
        return kLeaveJob;
    }
    // 6
    if (!folder_exists(j.settings.bayDataDir)) {
        j.Log('?', "BayDataDir invalid!");
        return kLeaveJob;
    }
    // From here on the core's data file is released at the end of the call.
    struct release_data {
        TJob& j;
        job_record* job;
        ~release_data() {
            if (j.at41 && j.core.release_job_data_file) j.core.release_job_data_file(job);
        }
    } release{j, job};
    // 7
    if (j.at41) {
        j.Debug("Tolvane version >= 4.1");
        std::vector<char> path(kDataPathSize, '\0');
        if (j.core.get_job_data_file_path) j.core.get_job_data_file_path(job, path.data(), kDataPathSize - 1);
        j.dataFile = path.data();
    } else {
        j.dataFile = j.settings.Queue + "\\" + j.jobId + ".QDF";
    }
    j.Debug("jobfile: " + j.dataFile);
    // 8
    j.spamDir = MailboxDirOf(j.core, j.settings.SpamAddr);
    j.noSpamDir = MailboxDirOf(j.core, j.settings.NoSpamAddr);
    j.Debug("spamdir: " + j.spamDir);
    j.Debug("nospamdir: " + j.noSpamDir);
    // 9
    CreateDatabases(j.settings);
    // 10
    std::vector<std::string> honeypots;
    for (const std::string& item : SplitCommaList(LowerCase(j.settings.HoneyPot))) {
        std::string entry = Unquote(TrimSpaces(item), '"');
        if (!entry.empty()) honeypots.push_back(entry);
    }
    const std::string passwordMark = "+" + LowerCase(j.settings.Password);
    if (j.core.next_job_recipient) {
        job_info rinfo{};
        while (const char* returned = j.core.next_job_recipient(job, 0, &rinfo)) {
            std::string address = LowerCase(AngleAddress(returned));
            for (const std::string& h : honeypots)
                if (address == h) j.honeypot = true;
            if (address.find("+spamtest") != std::string::npos) j.testMode = true;
            std::string d = MailboxDirOf(j.core, address);
            if (!d.empty() && (d == j.spamDir || d == j.noSpamDir)) {
                j.correction = true;
                j.correctionDir = d + "\\";
                if (!j.settings.Password.empty() && address.find(passwordMark) != std::string::npos)
                    j.passwordOk = true;
                continue;
            }
            j.recipients.push_back(address);
        }
    }
    // 11
    j.message = TDataFile::Load(j.dataFile);
    j.blocked = HasBlockedHeader(j.settings, j.head());
    j.fromAddress = HeaderFromAddress(j.head());
    j.senderAddress = HeaderSenderAddress(j.head());
    // 12
    if (HasVirusTag(j.settings, j.head())) {
        CountEvent(j.settings, seVirus);
        if (j.settings.LogVorLix) j.Log('V', "Killed by Vorlix!");
        return kLeaveJob;
    }
    // 13, 14: mail the server made itself is left alone, but not when it
    // asks to correct the filter: that needs proof of a local origin below.
    if (!analyse_origin(j) && !j.correction) return kLeaveJob;
    if (j.localOrigin && !j.needsTest && !j.correction) {
        bool allLocal = true;
        for (const std::string& r : j.recipients)
            if (!IsLocalAddress(j.core, r)) allLocal = false;
        if (allLocal) return kLeaveJob;
    }
    // 15
    j.Log(' ', "from: " + j.sender);
    for (const std::string& r : j.recipients) j.Log(' ', " to: " + r);
    j.Debug(j.localOrigin ? "> Local sender" : "> Internet sender");
    j.Debug(j.needsTest ? "> Need to test" : "> for Whitelist");
    if (j.testMode) j.Debug("> SpamTest detected!");
    // 16
    if (j.correction && !j.provenLocal && !j.passwordOk) {
        j.Log('E', "Correction from non-local sender!");
        j.SystemMessage(20, "Correction from non-local sender! " + j.sender);
        return kDeleteJob;
    }
    // 17: a request that cannot be stored must not cost the mail: the job
    // waits in the queue and comes back.
    if (j.correction) {
        if (j.passwordOk) j.Log('P', "Correction enabled by password");
        TMyStringList lines;
        lines.SetText(j.message.Bytes());
        std::string saved = SaveUniqueFile(j.correctionDir, "CNM", lines);
        j.Log('_', "Correction request saved as: " + saved);
        if (saved.empty()) {
            j.SystemMessage(5, "Correction request could not be saved in " + j.correctionDir + "; job deferred");
            return kDeferJob;
        }
        return kDeleteJob;
    }
    // 18
    AppendStatCsv(j.settings);
    TConnectionLease connections(j.settings, j.settingsGeneration);
    struct done_line {
        TJob& j;
        ~done_line() {
            try {
                j.Log('_', "Done. (" + std::to_string(TickSpan(j.startTick, MilliTick())) + ")");
            } catch (...) {
            }
        }
    } done{j};
    return tested_job(j, connections);
}

}  // namespace

int16_t RunDaemonJob(job_record* job, const services_table* table, const char* parameter) {
    if (!table) return kLeaveJob;
    TJobLogScope log;
    TJob j;
    try {
        return run_job(j, job, table, parameter);
    } catch (const std::exception& e) {
        try {
            j.Log('!', e.what());
            j.SystemMessage(5, std::string("ERROR: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            j.Log('!', "unknown failure");
            j.SystemMessage(5, "ERROR: unknown failure");
        } catch (...) {
        }
    }
    return kLeaveJob;
}

}  // namespace skorvel
