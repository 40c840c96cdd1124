// The configuration dialog of the real skorvel.dll, through CONFIGURE as the
// core calls it: every page shows the settings file's values, OK writes the
// settings file and both list files, Cancel writes nothing, numbers out of
// range keep the dialog open, and the test rows answer as the list matcher.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "antispam/checks/list_files.h"
#include "antispam/config/config_ids.h"
#include "antispam/settings/skorvel_settings.h"
#include "tests/antispam/support/config_driver.h"
#include "tests/support/test_support.h"

namespace {

using namespace configdriver;

// Callback for EnumChildWindows. The LPARAM carries the address of the caller's HWND; returning
// FALSE ends the enumeration at the first tree view, and TRUE goes on to the next child. Without a
// match the caller's handle stays as it was.
BOOL CALLBACK FindTreeView(HWND child, LPARAM found) {
    char name[32] = "";
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, WC_TREEVIEWA) != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = child;
    return FALSE;
}

// The text of the folder picker's selected tree item ("" while it has none).
std::string SelectedTreeItem(HWND picker) {
    HWND tree = nullptr;
    // EnumChildWindows also visits the children of children, so the tree is found when it sits
    // inside another control of the picker.
    EnumChildWindows(picker, FindTreeView, reinterpret_cast<LPARAM>(&tree));
    if (!tree) return "";
    HTREEITEM item = TreeView_GetSelection(tree);
    if (!item) return "";
    char text[MAX_PATH] = "";
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    // The limit counts characters; with the ANSI message that equals the buffer's size in bytes.
    tv.cchTextMax = sizeof text;
    if (!SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return "";
    return text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A base directory with a settings file, a data folder and both lists.
struct Install {
    // Members are initialized in the order of declaration: data and ini need base, and exclude and
    // white need data. Keep this order when adding or moving one.
    testsupport::ScratchDir base{"cfg"};
    std::string data = base.file("SKDATA") + "\\";
    std::string ini = base.file("skorvel.ini");
    std::string exclude = data + "skexclde.txt";
    std::string white = data + "skwhite.txt";

    // The values are chosen so that an edit shows: Enabled=0 lets one click store 1, and
    // baySpamProb=80 differs from what the tests type. The comment line and the unusual Queue are
    // there to prove that OK leaves them alone.
    Install() {
        CreateDirectoryA(base.file("SKDATA").c_str(), nullptr);
        CreateDirectoryA(base.file("logs").c_str(), nullptr);
        testsupport::write_file(ini, "[skorvel]\r\nEnabled=0\r\nLogFile=" + base.file("logs\\skorvel.log") +
                                         "\r\nQueue=" + base.file("OLDQ") + "\\\r\nbayDataDir=" + data +
                                         "\r\n; kept as written\r\n[bayDynamic]\r\nbaySpamProb=80\r\n");
        testsupport::write_file(exclude, "quillon*\r\n");
        testsupport::write_file(white, "*@friends.example\r\n");
    }
    CoreAnswers core() const { return CoreAnswers{base.path()}; }
    // Reads one value straight from the file. A missing key comes back as "\x01", not as "", so it
    // cannot pass for a key that is present but empty.
    std::string key(const char* section, const char* key) const {
        char value[1024] = {};
        GetPrivateProfileStringA(section, key, "\x01", value, sizeof value, ini.c_str());
        return value;
    }
    // Reads the file through the program's own reader, for values whose stored form differs from
    // their meaning, such as the sealed password.
    skorvel::TSkorvelSettings settings() const {
        skorvel::TCoreFacts facts{base.path(), "", false};
        return skorvel::ReadSettings(facts, "");
    }
};

// The controls of the page showing that do not lie whole inside it.
std::string CutControls(HWND dialog) {
    // Returns "" when everything fits, otherwise the ids of the cut controls, each followed by a
    // space. With no visible page it returns a sentence, so a comparison with "" fails then too.
    HWND page = nullptr;
    for (HWND child = GetWindow(dialog, GW_CHILD); child && !page; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(child, cls, sizeof cls);
        // "#32770" is the window class of Windows dialogs. The pages are child dialogs, and the
        // visible one is the page showing.
        if (std::string(cls) == "#32770" && IsWindowVisible(child)) page = child;
    }
    if (!page) return "no page shows";
    RECT bounds;
    GetWindowRect(page, &bounds);
    std::string cut;
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r;
        // Both rectangles are in screen coordinates, so they compare directly. Hidden controls are
        // measured as well.
        GetWindowRect(child, &r);
        if (r.left < bounds.left || r.top < bounds.top || r.right > bounds.right || r.bottom > bounds.bottom)
            cut += std::to_string(GetDlgCtrlID(child)) + " ";
    }
    return cut;
}

// One edit on a page: typed into an edit field, or (typed null) a click on
// a check box or radio button; then the key and what the file holds.
struct Edit {
    // Counted from 0, as ShowPage and VisiblePage count.
    int page;
    int id;
    const char* typed;
    const char* section;
    const char* key;
    // What the key must hold after OK, which may differ from the typed text: "filter.log" is
    // stored with its full path, and the space after a comma is dropped.
    std::string stored;
};

// The callback runs while the dialog is open: it notes the values first shown, visits the pages,
// makes the edits and presses OK. Most checks follow after RunConfigure returns, when the files
// have been written.
TEST(ConfigDialog, EveryPageShowsAndSavesItsValues) {
    Install s;
    // Rows of one page are applied in table order. IDC_EXPIRE has to come before IDC_OLDDAYS,
    // because its value sets the upper limit of the other: 15 is then entered under a limit of 20.
    const std::vector<Edit> edits = {
        {0, IDC_ENABLED, nullptr, "skorvel", "Enabled", "1"},
        {1, IDC_SPAMADDR, "junkbox", "skorvel", "SpamAddr", "junkbox"},
        {1, IDC_LOCALIP, "10.0.0.0/8, 192.168.0.0/16", "skorvel", "LocalIP", "10.0.0.0/8,192.168.0.0/16"},
        {2, IDC_LOGNAME, "filter.log", "skorvel", "LogFile", s.base.file("logs\\filter.log")},
        {2, IDC_STATRATE, "12", "skorvel", "StatRate", "12"},
        {3, IDC_HONEYPOT, "trap@test.example", "skorvel", "HoneyPot", "trap@test.example"},
        {3, IDC_LOGVORLIX, nullptr, "skorvel", "LogVorLix", "1"},
        {4, IDC_MAXCORRCNT, "7", "bayDynamic", "bayMaxCorrCnt", "7"},
        {4, IDC_IGNOREWHITE, nullptr, "skorvel", "IgnoreWhite", "1"},
        {5, IDC_SUBJECT, "JUNK", "skorvel", "Subject", "JUNK"},
        {5, IDC_TAGNAME, "X-FILTERED", "skorvel", "TagName", "X-FILTERED"},
        {6, IDC_EXPIRE, "20", "bayDynamic", "bayExpire", "20"},
        {6, IDC_OLDDAYS, "15", "bayDynamic", "bayOldDays", "15"},
        {7, IDC_TRAIN_ON_ERRORS, nullptr, "skorvel", "TrainAlways", "0"},
        {7, IDC_SPAMPROB, "55", "bayDynamic", "baySpamProb", "55"},
        {8, IDC_MINTOKEN, "4", "bayStatic", "bayMinTokenLength", "4"},
        {8, IDC_CUSTOMHEADERS, "X-Mailer, X-Flavour", "bayDynamic", "CustomHeaders", "X-Mailer,X-Flavour"},
    };
    std::vector<std::string> pictures;
    std::string shownDataDir, shownVersion, shownLogFile, shownSpamProb;
    int shownPage = -1;
    RECT client{};
    HWND owner = nullptr, frame = nullptr;
    int16_t result = RunConfigure(s.core(), "", [&](Session& session) {
        HWND d = session.dialog;
        frame = session.frame;
        // The owner has to be asked for while the dialog exists; the handles are compared later.
        owner = GetWindow(d, GW_OWNER);
        GetClientRect(d, &client);
        shownPage = VisiblePage(d);
        shownDataDir = Text(d, IDC_DATADIR_LABEL);
        shownVersion = Text(d, IDC_VERSION);
        shownLogFile = Text(d, IDC_LOGFILE_LABEL);
        // This field is on page 7 while page 0 is showing, so the dialog must have filled the
        // pages that were not yet visited.
        shownSpamProb = Text(d, IDC_SPAMPROB);
        static const char* const names[] = {"general-settings", "basic-settings",      "logs-reporting",
                                            "advanced-settings-1", "advanced-settings-2", "message-tagging",
                                            "database-cleaning", "bayesian-settings",   "bayesian-tokenizer",
                                            "exclude",          "whitelist",           "plugins"};
        // Each page is checked and pictured before its own edits are made, so the picture shows
        // the values loaded from the file.
        for (int page = 0; page < 12; ++page) {
            ShowPage(d, page);
            EXPECT_EQ(VisiblePage(d), page);
            EXPECT_EQ(CutControls(d), "") << "page " << page + 1;
            // Adding 100 and cutting the first digit pads the number to two digits: page 0 gives
            // "101" and then "01", page 11 gives "112" and then "12".
            pictures.push_back(SavePicture(d, SCREENSHOT_DIR, "skorvel-config-" + std::to_string(page + 1 + 100).substr(1) + "-" + names[page]));
            for (const Edit& e : edits) {
                if (e.page != page) continue;
                if (e.typed) Type(d, e.id, e.typed);
                else Press(d, e.id);
            }
        }
        // The allowed maximum of the old-token days follows the obsolete days.
        int low = -1, high = -1;
        SendMessageA(Control(d, IDC_OLDDAYS_SPIN), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                     reinterpret_cast<LPARAM>(&high));
        // The 20 was typed into IDC_EXPIRE on page 6 in the loop above, so the limit must change
        // at once and not only after OK.
        EXPECT_EQ(high, 20);
        // The password is not in the table because its stored form is sealed and cannot be
        // compared with the typed text.
        Type(d, IDC_PASSWORD, "s3cret");
        // The memo texts have no line break at the end; the saved files must have one after every
        // line, the last included.
        Type(d, IDC_EXCLUDE_MEMO, "quillon*\r\nnews@*");
        Type(d, IDC_WHITE_MEMO, "*@friends.example\r\n*@family.example");
        Press(d, IDOK);
    });
    // The result does not tell whether anything was saved: Cancel and a core that is too old give
    // 1 as well.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(owner, frame) << "the dialog belongs to the core's frame window";
    // The design's size for the screen, or more where the font needs it.
    HDC screen = GetDC(nullptr);
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The sizes are given for 120 pixels per inch and scaled to the screen. At 96 that makes a
    // client area of at least 498 by 358, and the width may grow to at most 747.
    EXPECT_GE(client.right, MulDiv(622, ppi, 120));
    EXPECT_GE(client.bottom, MulDiv(448, ppi, 120));
    EXPECT_LE(client.right, MulDiv(622, ppi, 120) * 3 / 2);
    EXPECT_EQ(shownPage, 0);
    EXPECT_EQ(shownDataDir, s.data);
    EXPECT_EQ(shownVersion, "Version: 1.0.0");
    EXPECT_EQ(shownLogFile, s.base.file("logs\\skorvel.log"));
    EXPECT_EQ(shownSpamProb, "80");
    for (const std::string& picture : pictures) EXPECT_FALSE(picture.empty());
    // The loop before this would also pass for an empty list, so the count is checked too.
    ASSERT_EQ(pictures.size(), 12u);
    // Reads each key from the file itself, independent of the program's settings reader.
    for (const Edit& e : edits) EXPECT_EQ(s.key(e.section, e.key), e.stored) << e.key;

    // What the dialog did not touch is as it was, the file's own lines too.
    const std::string ini = testsupport::read_file(s.ini);
    EXPECT_TRUE(contains(ini, "; kept as written")) << ini;
    EXPECT_EQ(s.key("skorvel", "Queue"), s.base.file("OLDQ") + "\\");
    EXPECT_EQ(s.key("skorvel", "bayDataDir"), s.data);
    // The password is in the file only sealed, and reads back whole.
    EXPECT_FALSE(contains(ini, "s3cret")) << ini;
    EXPECT_EQ(s.settings().Password, "s3cret");
    // The dialog and the file hold a percentage, the settings a fraction: 55 is read back as 0.55.
    EXPECT_DOUBLE_EQ(s.settings().baySpamProb, 0.55);
    EXPECT_EQ(testsupport::read_file(s.exclude), "quillon*\r\nnews@*\r\n");
    EXPECT_EQ(testsupport::read_file(s.white), "*@friends.example\r\n*@family.example\r\n");
    // Nothing was left behind by the replacements.
    EXPECT_EQ(testsupport::file_names(s.base.file("*.tmp")).size(), 0u);
    EXPECT_EQ(testsupport::file_names(s.data + "*.tmp").size(), 0u);
}

// The edits touch values from all three files, so a write to any of them would show in the
// comparison. The fields are changed without showing their pages first.
TEST(ConfigDialog, CancelLeavesAllThreeFilesByteIdentical) {
    Install s;
    const std::string ini = testsupport::read_file(s.ini), exclude = testsupport::read_file(s.exclude),
                      white = testsupport::read_file(s.white);
    int16_t result = RunConfigure(s.core(), "", [&](Session& session) {
        HWND d = session.dialog;
        Press(d, IDC_ENABLED);
        Type(d, IDC_SUBJECT, "JUNK");
        Type(d, IDC_SPAMPROB, "10");
        // Had it been saved, this would have emptied the exclude list.
        Type(d, IDC_EXCLUDE_MEMO, "");
        Type(d, IDC_WHITE_MEMO, "*");
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(testsupport::read_file(s.ini), ini);
    EXPECT_EQ(testsupport::read_file(s.exclude), exclude);
    EXPECT_EQ(testsupport::read_file(s.white), white);
}

// Answers are collected while the dialog is open and judged afterwards in two ways: against
// MatchesAnyLine, and against a fixed answer, so an error shared by the dialog and the matcher
// still shows.
TEST(ConfigDialog, TestRowsAnswerAsTheListMatcher) {
    Install s;
    struct Case {
        const char* lines;
        const char* address;
        const char* shown;
    };
    // The rows cover an empty address, letter case, a "?" for one character, and a broken pattern.
    // "[broken" must neither match its own text nor keep the next line from matching.
    const Case cases[] = {
        {"quillon*", "", "Missed!"},
        {"quillon*", "Quillon-Owner@test.example", "Match!"},
        {"[broken\r\n*@far.example", "eve@far.example", "Match!"},
        {"[broken\r\n\r\n", "[broken", "Missed!"},
        {"*@friends.example", "eve@enemies.example", "Missed!"},
        {"a?c@x", "abc@x", "Match!"},
    };
    std::vector<std::string> exclude, white, before;
    RunConfigure(s.core(), "", [&](Session& session) {
        HWND d = session.dialog;
        // Has to be read before the first press, since every press replaces the text.
        before = {Text(d, IDC_EXCLUDE_RESULT), Text(d, IDC_WHITE_RESULT)};
        for (const Case& c : cases) {
            // The test row works on the memo's current text: nothing is saved between the cases,
            // and the dialog is cancelled at the end.
            Type(d, IDC_EXCLUDE_MEMO, c.lines);
            Type(d, IDC_EXCLUDE_TEST, c.address);
            Press(d, IDC_EXCLUDE_DOTEST);
            exclude.push_back(Text(d, IDC_EXCLUDE_RESULT));
            Type(d, IDC_WHITE_MEMO, c.lines);
            Type(d, IDC_WHITE_TEST, c.address);
            Press(d, IDC_WHITE_DOTEST);
            white.push_back(Text(d, IDC_WHITE_RESULT));
        }
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(before, (std::vector<std::string>{"Not tested...", "Not tested..."}));
    // Stops here on a short list, as the loop below indexes by case.
    ASSERT_EQ(exclude.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        skorvel::TMyStringList lines;
        lines.SetText(cases[i].lines);
        const bool matcher = skorvel::MatchesAnyLine(cases[i].address, lines);
        EXPECT_EQ(exclude[i], matcher ? "Match!" : "Missed!") << cases[i].address;
        EXPECT_EQ(exclude[i], cases[i].shown) << cases[i].address;
        // Both pages got the same lines and address, so they must agree.
        EXPECT_EQ(white[i], exclude[i]) << cases[i].address;
    }
}

// Each number outside its range is named in a message, the dialog stays open
// on the field's page, and once it is mended OK saves.
TEST(ConfigDialog, NumberOutOfRangeIsNamedAndTheDialogStaysOpen) {
    // Each round spoils one field, presses OK, answers the message and puts the old value back.
    // Message and page are collected per round and compared after the dialog has closed.
    Install s;
    struct Case {
        int page;
        int id;
        const char* typed;
        const char* named;
    };
    // Most values lie one step outside their range; "lots" is no number, and its message names no
    // range. The limit of 180 for IDC_OLDDAYS is not fixed: it follows IDC_EXPIRE, so this row
    // relies on Install's file leaving bayExpire unset.
    const Case cases[] = {
        {2, IDC_STATRATE, "0", "\"Store usage statistics with rate (hours)\" must be a whole number from 1 to 2000."},
        {6, IDC_CLEANTIME, "24", "\"Start cleaning each day at hour\" must be a whole number from 1 to 23."},
        {6, IDC_OLDDAYS, "181", "\"Tokens are old after days\" must be a whole number from 0 to 180."},
        {7, IDC_SPAMPROB, "101", "\"SPAM probability percent level\" must be a whole number from 0 to 100."},
        {7, IDC_NOSPAMBOOST, "0", "\"Level of not-spam preference\" must be a whole number from 1 to 5."},
        {7, IDC_CLASIFYMAX, "4", "\"Count of classified tokens\" must be a whole number from 5 to 100."},
        {8, IDC_MAXLENGTH, "lots", "\"Byte limit for token searching\" must be a whole number."},
    };
    const std::string ini = testsupport::read_file(s.ini);
    std::vector<std::string> messages;
    std::vector<int> pages;
    bool stayedOpen = true;
    RunConfigure(s.core(), "", [&](Session& session) {
        HWND d = session.dialog;
        for (const Case& c : cases) {
            const std::string was = Text(d, c.id);
            Type(d, c.id, c.typed);
            // Leaves the field's page, so that the page noted below proves the dialog itself went
            // back to it.
            ShowPage(d, 0);
            // The message that OK raises has to be answered from this same callback, so the press
            // is deferred and the code goes on to wait for the box.
            PressLater(d, IDOK);
            HWND box = WaitOwnedWindow(d);
            messages.push_back(box ? MessageText(box) : "");
            // Read while the message is still up, so the page has to change before the message
            // appears.
            pages.push_back(VisiblePage(d));
            if (box) SendMessageA(box, WM_COMMAND, IDOK, 0);
            // Gives the dialog time to close, in case it would do so after the message; without
            // the wait IsWindow could answer too early.
            Sleep(100);
            stayedOpen = stayedOpen && IsWindow(d);
            // The old value has to return before the next round: a second wrong field could be the
            // one named, and the final OK would be refused.
            Type(d, c.id, was);
        }
        // Checked before the last OK, which does write the file.
        EXPECT_EQ(testsupport::read_file(s.ini), ini) << "nothing is written while a field is wrong";
        Press(d, IDOK);
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(messages[i], cases[i].named);
        EXPECT_EQ(pages[i], cases[i].page) << cases[i].named;
    }
    EXPECT_EQ(s.key("bayDynamic", "baySpamProb"), "80") << "saved once mended";
}

// A core from 4.1 on keeps its own queue: the queue controls show their
// values but are disabled and OK keeps Queue. An older core's are enabled.
TEST(ConfigDialog, QueueControlsOnlyForCoresBefore41) {
    // The controls are expected to be enabled only in the round with minor 0; the values shown and
    // the kept Queue are the same in both.
    for (int minor : {218, 0}) {
        // A new directory for each round, because OK rewrites the settings file.
        Install s;
        CoreAnswers core = s.core();
        core.minor = minor;
        bool enabled = false;
        std::string shownQueue, shownDefault;
        RunConfigure(core, "", [&](Session& session) {
            HWND d = session.dialog;
            enabled = IsWindowEnabled(Control(d, IDC_QUEUE_SELECT));
            shownQueue = Text(d, IDC_QUEUE_LABEL);
            shownDefault = Text(d, IDC_DEFAULT_QUEUE);
            Press(d, IDOK);
        });
        EXPECT_EQ(enabled, minor == 0);
        EXPECT_EQ(shownQueue, s.base.file("OLDQ") + "\\");
        EXPECT_EQ(shownDefault, s.base.file("QUEUE"));
        // The queue shown was not changed, so OK must leave the setting as it was, with enabled
        // controls too.
        EXPECT_EQ(s.key("skorvel", "Queue"), s.base.file("OLDQ") + "\\");
    }
}

// A new database directory chosen in the folder picker takes both lists
// along at OK; the old ones stay where they were.
TEST(ConfigDialog, NewDatabaseDirectoryGetsBothLists) {
    Install s;
    const std::string moved = s.base.file("NEWDATA");
    // The folder has to exist before the picker opens, or its tree has nothing to select.
    CreateDirectoryA(moved.c_str(), nullptr);
    std::string shown, pickerRefused;
    RunConfigure(s.core(), "", [&](Session& session) {
        HWND d = session.dialog;
        ShowPage(d, 1);
        // The picker is modal and is worked from this callback, so the press is deferred here as
        // well.
        PressLater(d, IDC_DATADIR_SELECT);
        HWND picker = WaitOwnedWindow(d);
        // A failed ASSERT returns from this lambda only; the lines after RunConfigure still run.
        ASSERT_NE(picker, nullptr);
        // The picker selects the dialog's own folder once it has filled its
        // tree, which takes a while on a busy machine: select the new folder
        // until the tree shows it chosen, so that choice is the last one.
        bool chosen = false;
        // At most 200 tries with 50 ms between them, so about ten seconds before giving up.
        for (int i = 0; i < 200 && !chosen; ++i) {
            // TRUE says that the last argument is a path string and not an item id list.
            SendMessageA(picker, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(moved.c_str()));
            Sleep(50);
            // A tree item shows only the folder's own name, so the last part of the path is
            // compared.
            chosen = SelectedTreeItem(picker) == "NEWDATA";
        }
        if (!chosen) {
            // Wine's picker, with many programs starting at once, sometimes
            // never takes a selection sent to it: this run cannot choose.
            pickerRefused = "\"" + SelectedTreeItem(picker) + "\"";
            // Closes the picker first and then the dialog that owns it, so the run ends without
            // saving.
            SendMessageA(picker, WM_COMMAND, IDCANCEL, 0);
            for (int i = 0; i < 100 && IsWindow(picker); ++i) Sleep(50);
            Press(d, IDCANCEL);
            return;
        }
        SendMessageA(picker, WM_COMMAND, IDOK, 0);
        // Waits up to about five seconds for the picker to go, since the label is to be read only
        // after the choice has been taken over.
        for (int i = 0; i < 100 && IsWindow(picker); ++i) Sleep(50);
        shown = Text(d, IDC_DATADIR_LABEL);
        // Edits one list and leaves the other, to show that the new folder gets the edited text as
        // well as the untouched list.
        Type(d, IDC_WHITE_MEMO, "*@moved.example");
        Press(d, IDOK);
    });
    // The noted text carries its own quotes, so it is not empty even when the tree had no
    // selection. The skip stands here because GTEST_SKIP returns from the function it is in, and
    // inside the lambda the test would go on.
    if (!pickerRefused.empty()) GTEST_SKIP() << "the folder picker kept " << pickerRefused << " selected";
    // The path given to the picker has no backslash at the end; the dialog must add one, as list
    // file names are appended directly to the directory.
    EXPECT_EQ(shown, moved + "\\");
    EXPECT_EQ(s.key("skorvel", "bayDataDir"), moved + "\\");
    EXPECT_EQ(testsupport::read_file(moved + "\\skexclde.txt"), "quillon*\r\n");
    EXPECT_EQ(testsupport::read_file(moved + "\\skwhite.txt"), "*@moved.example\r\n");
    EXPECT_EQ(testsupport::read_file(s.white), "*@friends.example\r\n");
}

// A settings file that cannot be replaced is reported; the dialog stays
// open with the edits, and nothing is changed.
TEST(ConfigDialog, UnwritableSettingsAreReportedAndNothingChanges) {
    // The settings file is made read-only, so OK must fail there. The white list is edited too, to
    // show that it is not written when the settings cannot be.
    Install s;
    SetFileAttributesA(s.ini.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string ini = testsupport::read_file(s.ini), white = testsupport::read_file(s.white);
    std::string message, subject;
    RunConfigure(s.core(), "", [&](Session& session) {
        HWND d = session.dialog;
        Type(d, IDC_SUBJECT, "JUNK");
        Type(d, IDC_WHITE_MEMO, "*");
        PressLater(d, IDOK);
        HWND box = WaitOwnedWindow(d);
        message = box ? MessageText(box) : "";
        if (box) SendMessageA(box, WM_COMMAND, IDOK, 0);
        Sleep(100);
        // An empty text stands for a closed dialog, so the comparison with "JUNK" checks both that
        // it stayed open and that it kept the edit.
        subject = IsWindow(d) ? Text(d, IDC_SUBJECT) : "";
        Press(d, IDCANCEL);
    });
    // Windows refuses to delete a read-only file, so the attribute is cleared before the scratch
    // directory's life ends.
    SetFileAttributesA(s.ini.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(contains(message, "could not be saved")) << message;
    EXPECT_EQ(subject, "JUNK");
    EXPECT_EQ(testsupport::read_file(s.ini), ini);
    EXPECT_EQ(testsupport::read_file(s.white), white);
}

// The callback serves as the probe: it sets the flag if a dialog comes up. CONFIGURE must still
// answer 1, the same result as after OK or Cancel.
TEST(ConfigDialog, TooOldACoreGetsNoDialog) {
    Install s;
    CoreAnswers core = s.core();
    core.major = 2;
    core.minor = 19;
    bool shown = false;
    EXPECT_EQ(RunConfigure(core, "", [&](Session&) { shown = true; }), 1);
    EXPECT_FALSE(shown);
}

}  // namespace
