// Putting a form's texts in the current language: each form registers under
// its form key and calls TranslateForm with that key from its show handler;
// messages fetch their texts through TranslatedString.
#pragma once

#include <string>

namespace formkit {
class Form;
}

namespace panel {

// The folder that holds lang\ (the executable's folder with its trailing
// backslash; the main window sets it).
void SetLanguageFolder(const std::wstring& folder);
// lang\<LangCode>.ini and lang\hints\<LangCode>.ini below that folder.
std::wstring LanguageFilePath();
std::wstring HintFilePath();

// The text of a string id in the current language, "\n" turned into CR LF;
// empty when the file or the id is missing.
std::wstring TranslatedString(const std::wstring& id);
std::wstring TranslatedHint(const std::wstring& id);

// The form that TranslateForm(key) translates; a form is forgotten when it
// goes away.
void RegisterTranslatedForm(const std::wstring& key, formkit::Form& form);
void ForgetTranslatedForm(const formkit::Form& form);
formkit::Form* TranslatedForm(const std::wstring& key);

}  // namespace panel

// Applies every text of the form that key names, in the order of its table;
// "main" then sets the log to the ready text and re-arranges the server
// groups. A key without a form, or a target the form lacks, changes nothing.
void TranslateForm(const std::wstring& key);

// The web-server set-up's two hints from the hint file, unless hints_off.
void TranslateHints(const std::wstring& key);
