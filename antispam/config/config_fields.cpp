/*
 * Moves values between the settings and the dialog's controls by walking three tables that tie
 * control ids to members of TSkorvelSettings; the training radio buttons are handled by hand
 * beside them. FillControls writes the settings out, and TakeControls reads the controls into a
 * copy that it hands over only when every number has passed its check. TakeControls and
 * FollowExpireLimit read numbers through the same whole_number, so the arrows and the check agree
 * on what a number is. The obsolete-days field sets the upper limit of the old-days field and is
 * therefore read ahead of the others.
 */
#include "antispam/config/config_fields.h"

#include <commctrl.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "antispam/config/config_ids.h"

namespace skorvel {

namespace {

using S = TSkorvelSettings;

struct TTextField {
    int id;
    std::string S::*value;
    bool noBlanks;  // comma lists whose items never hold a blank
};

// A row here is enough for a text setting to be both shown and taken back, since both directions
// walk this table. The texts are taken as typed, without a check.
const TTextField kTextFields[] = {
    {IDC_SPAMADDR, &S::SpamAddr, false},
    {IDC_NOSPAMADDR, &S::NoSpamAddr, false},
    {IDC_PASSWORD, &S::Password, false},
    {IDC_LOCALIP, &S::LocalIP, true},
    {IDC_DYNAMICHOST, &S::DynamicHost, true},
    {IDC_HONEYPOT, &S::HoneyPot, false},
    {IDC_BLOCKTAG, &S::BlockTag, false},
    {IDC_VIRUSTAG, &S::VirusTag, false},
    {IDC_SUBJECT, &S::Subject, false},
    {IDC_TAGNAME, &S::TagName, false},
    {IDC_WHITELISTTEXT, &S::WhitelistText, false},
    {IDC_BLOCKTEXT, &S::BlockText, false},
    {IDC_DEBUGTEXT, &S::DebugText, false},
    {IDC_PROBTEXT, &S::ProbText, false},
    {IDC_SPAMTEXT, &S::SpamText, false},
    {IDC_CUSTOMHEADERS, &S::CustomHeaders, true},
};

struct TFlagField {
    int id;
    bool S::*value;
};

const TFlagField kFlagFields[] = {
    {IDC_ENABLED, &S::Enabled},         {IDC_DEBUG, &S::Debug},         {IDC_SPAMTRACK, &S::SpamTrack},
    {IDC_LOGVORLIX, &S::LogVorLix},     {IDC_IGNOREWHITE, &S::IgnoreWhite}, {IDC_BAYDEBUG, &S::BayDebug},
    {IDC_FORCEDWRITES, &S::bayForcedWrites}, {IDC_IMAGEPARSER, &S::ImageParser},
};

// Marks an open upper end in the number table, as INT_MIN marks an open lower end; with both open,
// range_text names no range at all.
constexpr int kNoLimit = INT_MAX;

// A spin edit. Percent fields show a fraction as whole percent. A field
// without a range takes any whole number; the spin's arrows then run from 0.
struct TNumberField {
    int id;
    int spin;
    const char* name;  // as its label says it
    // Each row sets either number or fraction and leaves the other null. The code tests number and
    // otherwise uses fraction unchecked, so a row with neither would go through a null member
    // pointer.
    int S::*number;
    double S::*fraction;
    int lowest, highest;
};

// TakeControls checks the rows in this order and stops at the first bad one, so the order decides
// which of several wrong fields is reported.
const TNumberField kNumberFields[] = {
    {IDC_STATRATE, IDC_STATRATE_SPIN, "Store usage statistics with rate (hours)", &S::StatRate, nullptr, 1, 2000},
    {IDC_MAXCORRCNT, IDC_MAXCORRCNT_SPIN, "maximum count of corrections processed in one batch", &S::bayMaxCorrCnt,
     nullptr, INT_MIN, kNoLimit},
    {IDC_CLEANTIME, IDC_CLEANTIME_SPIN, "Start cleaning each day at hour", &S::CleanTime, nullptr, 1, 23},
    // Its maximum is the obsolete limit below, checked after both are read.
    {IDC_OLDDAYS, IDC_OLDDAYS_SPIN, "Tokens are old after days", &S::bayOldDays, nullptr, 0, kNoLimit},
    {IDC_EXPIRE, IDC_EXPIRE_SPIN, "Tokens are obsolete after days", &S::bayExpire, nullptr, INT_MIN, kNoLimit},
    {IDC_WHITEOLDDAYS, IDC_WHITEOLDDAYS_SPIN, "Records are obsolete after days", &S::bayWhiteOldDays, nullptr,
     INT_MIN, kNoLimit},
    {IDC_SPAMPROB, IDC_SPAMPROB_SPIN, "SPAM probability percent level", nullptr, &S::baySpamProb, 0, 100},
    {IDC_UNKNOWNPROB, IDC_UNKNOWNPROB_SPIN, "Probability level for unknown tokens", nullptr, &S::bayUnknownProb, 0,
     100},
    {IDC_NOSPAMBOOST, IDC_NOSPAMBOOST_SPIN, "Level of not-spam preference", &S::bayNoSpamBoost, nullptr, 1, 5},
    {IDC_CLASIFYMAX, IDC_CLASIFYMAX_SPIN, "Count of classified tokens", &S::bayClasifyMaxTokens, nullptr, 5, 100},
    {IDC_MINTOKEN, IDC_MINTOKEN_SPIN, "Minimum accepted token length", &S::bayMinTokenLength, nullptr, INT_MIN,
     kNoLimit},
    {IDC_MAXTOKEN, IDC_MAXTOKEN_SPIN, "Maximum accepted token length", &S::bayMaxTokenLength, nullptr, INT_MIN,
     kNoLimit},
    {IDC_MAXLENGTH, IDC_MAXLENGTH_SPIN, "Byte limit for token searching", &S::bayMaxLength, nullptr, INT_MIN,
     kNoLimit},
};

// Blanks go first, so "1 000" reads as 1000, while "", "12x" and "2.5" give no value. strtoll
// reads a wider type than int: 3000000000 parses but is refused by the range test rather than cut
// by the cast.
std::optional<int> whole_number(const std::string& text) {
    std::string t = WithoutBlanks(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

// The upper limit is passed in because that of the old-days field is known only at run time. The
// cleaning hour gives " from 1 to 23", and a row with only a lower limit of 0 gives " of at least
// 0".
std::string range_text(const TNumberField& f, int highest) {
    if (f.lowest == INT_MIN && highest == kNoLimit) return "";
    if (highest == kNoLimit) return " of at least " + std::to_string(f.lowest);
    return " from " + std::to_string(f.lowest) + " to " + std::to_string(highest);
}

void set_text(HWND window, const std::string& text) { SetWindowTextA(window, text.c_str()); }

}  // namespace

std::string WindowText(HWND window) {
    int length = GetWindowTextLengthA(window);
    // One more than the length, as GetWindowTextA also writes the closing null; the resize then
    // cuts the string to the count really copied.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(window, text.data(), length + 1)));
    return text;
}

std::string WithoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

void FillControls(const TControlFinder& control, const TSkorvelSettings& s) {
    for (const TTextField& f : kTextFields) set_text(control(f.id), s.*f.value);
    for (const TFlagField& f : kFlagFields)
        SendMessageA(control(f.id), BM_SETCHECK, s.*f.value ? BST_CHECKED : BST_UNCHECKED, 0);
    for (const TNumberField& f : kNumberFields) {
        // Rounded, not truncated: 0.29 * 100.0 comes out just below 29 in a double, and a plain
        // cast would show 28.
        const int value = f.number ? s.*f.number : static_cast<int>(std::lround(s.*f.fraction * 100.0));
        // This binds the arrows only; a number typed into the edit is judged in TakeControls.
        SendMessageA(control(f.spin), UDM_SETRANGE32, f.lowest == INT_MIN ? 0 : f.lowest, f.highest);
        set_text(control(f.id), std::to_string(value));
    }
    SendMessageA(control(IDC_TRAIN_ALWAYS), BM_SETCHECK, s.TrainAlways ? BST_CHECKED : BST_UNCHECKED, 0);
    // BM_SETCHECK does not clear the other button of a group, so both are set, each the opposite
    // of the other.
    SendMessageA(control(IDC_TRAIN_ON_ERRORS), BM_SETCHECK, s.TrainAlways ? BST_UNCHECKED : BST_CHECKED, 0);
    // Has to follow the loop: it reads the obsolete-days text written there and replaces the open
    // range the loop gave the old-days spin.
    FollowExpireLimit(control);
}

void FollowExpireLimit(const TControlFinder& control) {
    if (std::optional<int> expire = whole_number(WindowText(control(IDC_EXPIRE))))
        SendMessageA(control(IDC_OLDDAYS_SPIN), UDM_SETRANGE32, 0, *expire);
}

bool TakeControls(const TControlFinder& control, TSkorvelSettings& settings, TFieldError& error) {
    // Work on a copy, so that an early return leaves the caller's settings alone; members that no
    // control edits keep their values through it.
    TSkorvelSettings s = settings;
    for (const TTextField& f : kTextFields) {
        std::string text = WindowText(control(f.id));
        s.*f.value = f.noBlanks ? WithoutBlanks(text) : text;
    }
    for (const TFlagField& f : kFlagFields)
        s.*f.value = SendMessageA(control(f.id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    s.TrainAlways = SendMessageA(control(IDC_TRAIN_ALWAYS), BM_GETCHECK, 0, 0) == BST_CHECKED;

    // Read before the loop because the old-days row comes ahead of this one in the table.
    const std::optional<int> expire = whole_number(WindowText(control(IDC_EXPIRE)));
    for (const TNumberField& f : kNumberFields) {
        // With 90 obsolete days, 91 old days are refused as outside 0 to 90. If the obsolete field
        // holds no number, the old-days field has no upper limit here and the obsolete row itself
        // fails later in the loop.
        const int highest = f.id == IDC_OLDDAYS && expire ? *expire : f.highest;
        std::optional<int> value = whole_number(WindowText(control(f.id)));
        if (!value || *value < f.lowest || *value > highest) {
            error.id = f.id;
            error.message = "\"" + std::string(f.name) + "\" must be a whole number" + range_text(f, highest) + ".";
            return false;
        }
        // The reverse of FillControls: 90 in a percent field becomes 0.9.
        if (f.number) s.*f.number = *value;
        else s.*f.fraction = *value / 100.0;
    }
    settings = s;
    return true;
}

}  // namespace skorvel
