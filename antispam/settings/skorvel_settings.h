// The antispam daemon's settings: one INI file next to the mail server's
// configuration, read whole at the start of every call and written only by
// the configuration dialog.
#pragma once

#include <string>

namespace skorvel {

struct TSkorvelSettings {
    // [skorvel]
    bool Enabled = false;
    std::string LogFile = "skorvel.log";
    std::string TagName = "X-SKORVEL";
    std::string Queue;
    bool Debug = false;
    bool BayDebug = false;
    std::string SpamAddr = "spam";
    std::string NoSpamAddr = "nospam";
    std::string LocalIP = "127.0.0.1/8";
    std::string DynamicHost;
    std::string Password;  // kept protected in the file, clear in memory
    std::string BlockTag;
    std::string VirusTag = "attach removed";
    std::string bayDataDir;  // base directory + "\" unless set
    std::string Subject;
    bool LogVorLix = false;
    bool SpamTrack = false;
    bool TrainAlways = true;
    bool IgnoreWhite = false;
    std::string WhitelistText = "Whitelisted";
    std::string BlockText = "Blocked SPAM!";
    std::string DebugText = "Debug -";
    std::string ProbText = "probability -";
    std::string SpamText = "SPAM detected!";
    std::string HoneyPot;
    int CleanTime = 20;
    int StatRate = 1;
    bool ImageParser = true;

    // [bayDynamic]
    int bayNoSpamBoost = 2;
    int bayClasifyMaxTokens = 25;
    int bayMaxCorrCnt = 50;
    double bayUnknownProb = 0.40;
    double baySpamProb = 0.80;
    int bayOldDays = 30;
    int bayExpire = 180;
    int bayWhiteOldDays = 30;
    bool bayForcedWrites = true;
    std::string CustomHeaders;

    // [bayStatic]
    int bayMaxLength = 8192;
    int bayMinTokenLength = 3;
    int bayMaxTokenLength = 20;

    // Worked out by the reader, not stored.
    std::string DefaultQueue;
};

// What the reader needs of the core: its base directory, its queue directory
// (may be empty) and whether it is older than 4.1.
struct TCoreFacts {
    std::string baseDir;
    std::string queueDir;
    bool olderThan41 = false;
};

// The settings file: base directory + "\" + parameter (or "skorvel") + ".ini".
std::string SettingsFileName(const TCoreFacts& core, const std::string& parameter);

TSkorvelSettings ReadSettings(const TCoreFacts& core, const std::string& parameter);
bool WriteSettings(const TCoreFacts& core, const std::string& parameter, const TSkorvelSettings& settings);

// The MAILQUEUE line of the core's own tolvane.ini; empty when missing.
std::string QueueFromCoreIni(const std::string& baseDir);

}  // namespace skorvel
