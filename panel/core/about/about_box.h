// The About box: product name and version, the maker, and links to the
// product's and the maker's web sites. Not translated.
#pragma once

#include "panel/formkit/form.h"

// The panel's version, as the update check compares it.
inline constexpr wchar_t kPanelVersion[] = L"0.90";
inline constexpr wchar_t kProductSite[] = L"https://www.vantora.example.org/";
inline constexpr wchar_t kMakerName[] = L"Vantora-Team";
inline constexpr wchar_t kMakerSite[] = L"https://team.vantora.example.org/";

class TAboutBox : public formkit::Form {
public:
    explicit TAboutBox(formkit::Application& app);

    formkit::Control& ProgramIcon;
    formkit::Control& ProductName;
    formkit::Control& Version;
    formkit::Control& Credit;
    formkit::Control& Label1;    // the maker, a link
    formkit::Control& Comments;  // the product's web address, a link
    formkit::Control& OKButton;

    void CommentsClick();
    void Label1Click();
};

extern TAboutBox* AboutBox;
