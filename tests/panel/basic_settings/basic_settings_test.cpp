#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "panel/core/about/about_box.h"
#include "panel/core/basic_settings/basic_settings.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/paths/program_folder.h"
#include "panel/core/utilities/proxy_choice.h"
#include "panel/formkit/message_box_capture.h"
#include "tests/panel/panel_test_support.h"
#include "tests/support/test_support.h"

using paneltest::app;
using paneltest::wide;

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring run_value() {
    wchar_t data[2048] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kRunKey, L"Vantora", RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return L"<none>";
    return data;
}

void set_run_value(const std::wstring& value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr), 0);
    RegSetValueExW(key, L"Vantora", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void delete_run_value() { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kRunKey, L"Vantora"); }

class BasicSettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(paneltest::copy_from_bin("settings.s3db", dir_.path()));
        ASSERT_TRUE(paneltest::copy_language_files(dir_.path()));
        main_ = std::make_unique<TForm1>(app(), wide(dir_.path()) + L"\\");
        dialog_ = std::make_unique<TBasicSettings>(app(), *main_);
        LangCode = L"de";
        delete_run_value();
    }
    void TearDown() override {
        dialog_.reset();
        main_.reset();
        delete_run_value();
    }
    void set(const std::wstring& key, const std::wstring& value) { main_->UpdateSetting(L"general", key, value); }
    std::wstring get(const std::wstring& key) { return main_->GetSetting(L"general", key); }

    testsupport::ScratchDir dir_{"panel"};
    std::unique_ptr<TForm1> main_;
    std::unique_ptr<TBasicSettings> dialog_;
};

// Opened and saved without a change, the dialog keeps what it was shown,
// except what it cannot show (an unknown proxy choice or theme).
TEST_F(BasicSettingsDialog, SaveWithoutChangesKeepsTheSettings) {
    struct Case {
        const wchar_t* proxy;
        const wchar_t* theme;
        const wchar_t* hint_delay;
        const wchar_t* saved_proxy;
        const wchar_t* saved_theme;
        const wchar_t* saved_delay;
    };
    const Case cases[] = {
        {L"1", L"Carbon", L"10", L"1", L"Carbon", L"10"},
        {L"0", L"Elegant Grey", L"", L"0", L"Elegant Grey", L"5"},
        {L"default", L"Windows-Standard", L"7", L"default", L"Windows-Standard", L"7"},
        {L"", L"Pink", L"x", L"default", L"", L"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(formkit::narrow(std::wstring(c.proxy) + L"/" + c.theme));
        set(L"proxy", c.proxy);
        set(L"theme", c.theme);
        set(L"hint_delay", c.hint_delay);
        set(L"proxyhost", L"proxy.lan");
        set(L"proxyport", L"8080");
        set(L"check_updates", L"1");
        set(L"hints_off", L"0");
        dialog_->FormShow();
        EXPECT_EQ(dialog_->caption(), L"Grundeinstellungen");
        EXPECT_EQ(dialog_->TabSheet2.text(), L"Proxy");
        EXPECT_EQ(dialog_->CheckBox5.text(), L"Hilfe-Hints zeigen");
        ASSERT_TRUE(dialog_->Button1.click());
        EXPECT_EQ(get(L"proxy"), c.saved_proxy);
        EXPECT_EQ(get(L"theme"), c.saved_theme);
        EXPECT_EQ(get(L"hint_delay"), c.saved_delay);
        EXPECT_EQ(get(L"proxyhost"), L"proxy.lan");
        EXPECT_EQ(get(L"proxyport"), L"8080");
        EXPECT_EQ(get(L"check_updates"), L"1");
        EXPECT_EQ(get(L"hints_off"), L"0");
        EXPECT_EQ(get(L"auto_execcgi"), L"1");
        EXPECT_EQ(run_value(), L"<none>");
        // Saving applies the proxy to the downloaders at once.
        EXPECT_EQ(main_->DownloaderProxy(),
                  panel::ProxyChoiceFromSettings(c.saved_proxy, L"proxy.lan", L"8080"));
    }
}

TEST_F(BasicSettingsDialog, ChangesAreStoredAndCancelStoresNothing) {
    set(L"hints_off", L"0");
    set(L"proxy", L"default");
    dialog_->FormShow();
    EXPECT_FALSE(dialog_->RadioButton3.click()) << "on a tab not chosen";
    dialog_->CheckBox5.click();  // hints off
    dialog_->show_tab_sheet(dialog_->TabSheet2);
    EXPECT_FALSE(dialog_->CheckBox5.visible());
    EXPECT_TRUE(dialog_->RadioButton3.click());
    dialog_->ComboBox1.set_item_index(2);
    dialog_->Button2.click();
    EXPECT_EQ(get(L"hints_off"), L"0");
    EXPECT_EQ(get(L"proxy"), L"default");

    dialog_->FormShow();
    dialog_->show_tab_sheet(dialog_->TabSheet1);
    dialog_->CheckBox5.click();
    dialog_->show_tab_sheet(dialog_->TabSheet2);
    dialog_->RadioButton3.click();
    EXPECT_FALSE(dialog_->RadioButton1.checked());
    dialog_->ComboBox1.set_item_index(2);
    dialog_->Button1.click();
    EXPECT_EQ(get(L"hints_off"), L"1");
    EXPECT_EQ(get(L"proxy"), L"0");
    EXPECT_EQ(get(L"theme"), L"Carbon");
}

// Ticking start-with-Windows asks first; the value holds the quoted path
// of the executable; unticking removes it. Showing the dialog asks nothing.
TEST_F(BasicSettingsDialog, AutostartValueIsAQuotedPathAndTheQuestionComesOnTicking) {
    {
        formkit::MessageBoxCapture boxes(app(), {IDCANCEL});
        dialog_->FormShow();
        dialog_->CheckBox2.click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_NE(boxes.shown[0].text.find(L"Administratorrechte"), std::wstring::npos);
        EXPECT_FALSE(dialog_->CheckBox2.checked());
        dialog_->Button1.click();
        EXPECT_EQ(run_value(), L"<none>");
    }
    {
        formkit::MessageBoxCapture boxes(app(), {IDOK});
        dialog_->FormShow();
        dialog_->CheckBox2.click();
        EXPECT_TRUE(dialog_->CheckBox2.checked());
        dialog_->Button1.click();
        EXPECT_EQ(run_value(), L"\"" + program_path() + L"\"");
    }
    {
        formkit::MessageBoxCapture boxes(app());
        dialog_->FormShow();
        EXPECT_TRUE(boxes.shown.empty()) << "reading the value asks nothing";
        EXPECT_TRUE(dialog_->CheckBox2.checked());
        dialog_->CheckBox2.click();
        dialog_->Button1.click();
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(run_value(), L"<none>");
    }
    set_run_value(L"");
    dialog_->FormShow();
    EXPECT_FALSE(dialog_->CheckBox2.checked()) << "an empty value counts as none";
}

// A Run value that cannot be written is reported, and the other settings
// are saved all the same.
TEST_F(BasicSettingsDialog, AutostartFailureIsReportedAndTheRestIsSaved) {
    dialog_->RunKey = L"Software\\" + std::wstring(300, L'k');  // a key name no registry accepts
    set(L"check_updates", L"0");
    formkit::MessageBoxCapture boxes(app(), {IDOK});
    dialog_->FormShow();
    dialog_->CheckBox2.click();
    dialog_->CheckBox1.click();
    dialog_->Button1.click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_NE(boxes.shown[1].text.find(L"Vantora"), std::wstring::npos);
    EXPECT_EQ(boxes.shown[1].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(get(L"check_updates"), L"1");
    EXPECT_EQ(get(L"auto_execcgi"), L"1");
}

TEST(AboutBoxForm, ShowsProductVersionAndLinks) {
    TAboutBox box(app());
    EXPECT_EQ(box.caption(), L"Info \u00fcber");
    EXPECT_EQ(box.ProductName.text(), L"Vantora");
    EXPECT_EQ(box.Version.text(), L"Version 0.90");
    EXPECT_EQ(box.Comments.text(), kProductSite);
    EXPECT_TRUE(box.Comments.hand_cursor());
    EXPECT_TRUE(box.Label1.hand_cursor());
    EXPECT_EQ(box.Label1.font_color(), RGB(0, 0, 255));
    EXPECT_EQ(box.OKButton.ModalResult, formkit::mrOk);
}

}  // namespace
