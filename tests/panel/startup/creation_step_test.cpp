/*
 * Checks what building the main window takes from settings.s3db: the hint pause, the language and
 * the colour scheme. The choices are tested first as plain functions, then through a real TForm1
 * on a scratch program folder. PanelFolder reads and writes that database over connections of its
 * own, so an expectation does not rest on the window's connection. Hint pause and colour scheme
 * live in the shared application object and LangCode is a global, so they outlast a form and carry
 * over to the next test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "panel/core/main_window/tform1.h"
#include "panel/core/settings/settings_access.h"
#include "panel/core/startup/creation_choices.h"
#include "panel/formkit/color_scheme.h"
#include "panel/formkit/message_box_capture.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

using paneltest::app;
using paneltest::wide;

namespace {

// A program folder holding a copy of the shipped settings.s3db.
class PanelFolder {
public:
    PanelFolder() { paneltest::copy_from_bin("settings.s3db", dir_.path()); }

    // Ends in a backslash because file names are appended to it directly.
    std::wstring path() const { return wide(dir_.path()) + L"\\"; }

    void set(const std::wstring& table, const std::wstring& key, const std::wstring& value) {
        SqliteConnection connection;
        connection.set_database(path() + L"settings.s3db");
        connection.connect();
        SqliteQuery query(connection);
        write_setting(query, table, key, value);
    }

    std::wstring get(const std::wstring& table, const std::wstring& key) {
        SqliteConnection connection;
        connection.set_database(path() + L"settings.s3db");
        connection.connect();
        return read_setting(connection, table, key);
    }

private:
    testsupport::ScratchDir dir_{"panel"};
};

TEST(CreationChoices, HintDelayInWholeSecondsElseFiveSeconds) {
    // Plain digits are multiplied by 1000. A sign, fraction, leading blank, letters or empty text
    // give 5000, and so does 99999999, whose product 99999999000 does not fit an int; 2000000
    // gives 2000000000, still below 2147483647.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"10", 10000}, {L"", 5000},  {L"0", 0},       {L"2.5", 5000},      {L"-3", 5000},
        {L" 7", 5000},  {L"abc", 5000}, {L"99999999", 5000}, {L"2000000", 2000000000},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(hint_hide_pause_ms(text), ms) << formkit::narrow(text);
}

TEST(CreationChoices, ThemeSelectsAColourScheme) {
    // Null means that no scheme is applied. An unknown name is no error but falls back to Carbon.
    EXPECT_EQ(style_for_theme(L"Windows-Standard"), nullptr);
    EXPECT_EQ(style_for_theme(L""), nullptr);
    EXPECT_STREQ(style_for_theme(L"Elegant Grey"), L"Aqua Light Slate");
    EXPECT_STREQ(style_for_theme(L"Carbon"), L"Carbon");
    EXPECT_STREQ(style_for_theme(L"Anything else"), L"Carbon");
}

TEST(CreationStep, AppliesHintTimeLanguageAndStyleFromTheSettings) {
    struct Case {
        const wchar_t* hint_delay;
        const wchar_t* theme;
        const wchar_t* lang;
        int pause_ms;
        const wchar_t* scheme;
        // The header buttons sit 10 pixels further left when a scheme is active.
        int header_button_left;
    };
    const Case cases[] = {
        {L"10", L"Elegant Grey", L"de", 10000, L"Aqua Light Slate", 388},
        {L"", L"Carbon", L"en", 5000, L"Carbon", 388},
        {L"2.5", L"Windows-Standard", L"en", 5000, nullptr, 398},
        {L"soon", L"", L"de", 5000, nullptr, 398},
    };
    for (const Case& c : cases) {
        PanelFolder folder;
        folder.set(L"general", L"hint_delay", c.hint_delay);
        folder.set(L"general", L"theme", c.theme);
        folder.set(L"general", L"lang", c.lang);
        // The scheme set by the row before would otherwise still be there: the Carbon row is
        // followed by one that expects null.
        app().set_color_scheme(nullptr);
        formkit::MessageBoxCapture boxes(app());
        {
            TForm1 form(app(), folder.path());
            SCOPED_TRACE(formkit::narrow(std::wstring(c.theme) + L" / " + c.hint_delay));
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(app().hint_hide_pause(), c.pause_ms);
            EXPECT_EQ(LangCode, c.lang);
            if (c.scheme) {
                // Fatal, because the next line reads through the pointer.
                ASSERT_NE(app().color_scheme(), nullptr);
                EXPECT_STREQ(app().color_scheme()->name, c.scheme);
            } else {
                EXPECT_EQ(app().color_scheme(), nullptr);
            }
            EXPECT_EQ(form.JvArrowButton1.left(), c.header_button_left);
            EXPECT_EQ(form.JvArrowButton3.left(), c.header_button_left + 103);
            EXPECT_EQ(form.caption(), L"Vantora");
        }
        app().set_color_scheme(nullptr);
    }
}

// Run twice by CTest: in the build's usual locale, and with a German system
// locale, VANTORA_TEST_SYSTEM_LANG naming the code expected.
TEST(CreationStep, EmptyLangFollowsTheSystemLocaleAndIsNotStored) {
    const char* expected = std::getenv("VANTORA_TEST_SYSTEM_LANG");
    PanelFolder folder;
    // The shipped database must hold no language, or the form would not need the system locale at
    // all.
    ASSERT_EQ(folder.get(L"general", L"lang"), L"");
    {
        TForm1 form(app(), folder.path());
        EXPECT_EQ(LangCode, wide(expected ? expected : "en")) << formkit::narrow(system_language_name());
    }
    EXPECT_EQ(folder.get(L"general", L"lang"), L"");
}

TEST(CreationStep, MissingDatabaseIsReportedAndTheLaterStepsDoNotRun) {
    testsupport::ScratchDir empty("nodb");
    // Marker values that the later creation steps would overwrite; finding them unchanged shows
    // that those steps did not run.
    LangCode = L"xx";
    app().set_hint_hide_pause(1234);
    formkit::MessageBoxCapture boxes(app());
    {
        TForm1 form(app(), wide(empty.path()) + L"\\");
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(L"settings.s3db"), std::wstring::npos);
        EXPECT_EQ(LangCode, L"xx");
        EXPECT_EQ(app().hint_hide_pause(), 1234);
        // Reading a setting afterwards fails the same way, in a box.
        form.JvArrowButton1.OnClick = [&] { form.GetSetting(L"general", L"lang"); };
        form.JvArrowButton1.click();
        EXPECT_EQ(boxes.shown.size(), 2u);
    }
    // SQLite by default creates a database file that does not exist, so a failed start could leave
    // an empty one behind.
    EXPECT_FALSE(testsupport::file_exists(empty.file("settings.s3db")));
}

TEST(MainWindow, SettingsGoThroughTheMainWindowsConnection) {
    PanelFolder folder;
    TForm1 form(app(), folder.path());
    EXPECT_EQ(form.GetSetting(L"general", L"firstrun_done"), L"0");
    form.UpdateSetting(L"general", L"firstrun_done", L"1");
    EXPECT_EQ(form.GetSetting(L"general", L"firstrun_done"), L"1");
    // Read over a second connection, which shows that the update reached the file and not just the
    // form's own connection.
    EXPECT_EQ(folder.get(L"general", L"firstrun_done"), L"1");
    // Called directly, so the exception reaches the caller; from an OnClick handler, as in the
    // test above, the failure ends as a message box.
    EXPECT_THROW(form.GetSetting(L"vhost", L"docroot"), DatabaseError);
}

}  // namespace
