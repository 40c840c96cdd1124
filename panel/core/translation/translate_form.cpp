/*
 * Puts the texts of the current language into registered forms. TranslateForm finds a form's text
 * table and the form itself by one key, and apply writes each entry's text to its target. Entries
 * that only make sense together, list items and joined parts, are left to rebuild_items and
 * join_parts afterwards. The language folder, the form registry and the known ready notes are
 * function-local statics, so they last as long as the program. The registry holds plain pointers,
 * so a form must be forgotten before it is destroyed.
 */
#include "panel/core/translation/translate_form.h"

#include <map>
#include <set>
#include <vector>

#include "panel/core/main_window/tform1.h"
#include "panel/core/translation/language_file.h"
#include "panel/core/translation/text_table.h"
#include "panel/formkit/popup_menu.h"

namespace panel {
namespace {

// Starts as the program folder and is replaced by SetLanguageFolder. The path functions append
// "lang\\" directly, so the value must end in a backslash.
std::wstring& language_folder() {
    static std::wstring folder = program_folder();
    return folder;
}

std::map<std::wstring, formkit::Form*>& registered_forms() {
    static std::map<std::wstring, formkit::Form*> forms;
    return forms;
}

// A target the form lacks is skipped without a word, so one table can serve forms that miss some
// of its controls.
void apply(formkit::Form& form, const TextEntry& entry, const std::wstring& text) {
    switch (entry.target) {
        case TextTarget::Caption: form.set_caption(text); return;
        case TextTarget::MenuItem:
            if (formkit::MenuItem* item = form.find_menu_item(entry.name)) item->set_caption(text);
            return;
        case TextTarget::Control:
            if (form.has_control(entry.name)) form.control(entry.name).set_text(text);
            return;
        case TextTarget::Column:
            if (form.has_control(entry.name)) form.control(entry.name).set_column_caption(entry.index, text);
            return;
        case TextTarget::Item:
        case TextTarget::JoinedPart: return;  // gathered by the caller
    }
}

// Combo boxes whose items come from the language file get their list anew,
// item 0 selected.
void rebuild_items(formkit::Form& form, const FormTexts& texts) {
    // Grouped by control name first, so the entries of several boxes may be mixed in the table.
    std::map<std::wstring, std::vector<std::wstring>> lists;
    for (const TextEntry& entry : texts.entries) {
        if (entry.target != TextTarget::Item) continue;
        auto& items = lists[entry.name];
        // Entries may come in any order: index 2 arriving first makes three slots, and 0 and 1
        // stay empty until their own entries fill them. An index no entry names remains as an
        // empty item, which keeps the later positions right.
        if (items.size() <= static_cast<std::size_t>(entry.index)) items.resize(entry.index + 1);
        items[entry.index] = TranslatedString(entry.id);
    }
    for (const auto& [name, items] : lists) {
        if (!form.has_control(name)) continue;
        formkit::Control& combo = form.control(name);
        combo.clear_items();
        for (const std::wstring& item : items) combo.add_item(item);
        combo.set_item_index(0);
    }
}

// The first part, two line feeds, then the others one line feed apart.
void join_parts(formkit::Form& form, const FormTexts& texts) {
    std::wstring joined;
    const wchar_t* target = nullptr;
    int parts = 0;
    for (const TextEntry& entry : texts.entries) {
        if (entry.target != TextTarget::JoinedPart) continue;
        if (parts == 1) joined += L"\n\n";
        if (parts > 1) joined += L"\n";
        joined += TranslatedString(entry.id);
        // The last part's name wins, so all joined parts of a form have to name the same control.
        target = entry.name;
        ++parts;
    }
    if (target && form.has_control(target)) form.control(target).set_text(joined);
}

}  // namespace

void SetLanguageFolder(const std::wstring& folder) { language_folder() = folder; }

// Built anew at each call, so a change of LangCode takes effect with the next lookup.
std::wstring LanguageFilePath() { return language_folder() + L"lang\\" + LangCode + L".ini"; }

std::wstring HintFilePath() { return language_folder() + L"lang\\hints\\" + LangCode + L".ini"; }

std::wstring TranslatedString(const std::wstring& id) { return ExpandLineBreaks(ProfileText(LanguageFilePath(), id)); }

std::wstring TranslatedHint(const std::wstring& id) { return ExpandLineBreaks(ProfileText(HintFilePath(), id)); }

void RegisterTranslatedForm(const std::wstring& key, formkit::Form& form) { registered_forms()[key] = &form; }

// Searches by address instead of key, so every key the form was registered under goes.
void ForgetTranslatedForm(const formkit::Form& form) {
    std::erase_if(registered_forms(), [&](const auto& entry) { return entry.second == &form; });
}

formkit::Form* TranslatedForm(const std::wstring& key) {
    auto found = registered_forms().find(key);
    return found == registered_forms().end() ? nullptr : found->second;
}

}  // namespace panel

namespace {

// The log's first line is the ready note; what follows is the output of the
// panel's work (a failed set-up's, say), which must stay readable when the
// window comes back from the tray or changes its language. Only the note
// follows the language.
// Every ready note shown so far, in any language (a window's design text
// among them).
std::set<std::wstring>& ready_notes() {
    static std::set<std::wstring> notes{L"Vantora is ready."};
    return notes;
}

// Must run after the log's table text has been applied: the control then holds the new note, while
// before holds what stood there earlier.
void keep_log(formkit::Control& log, const std::wstring& before) {
    const std::wstring translated = log.text();
    // Without a line break, end is npos and the whole text counts as the first line. "Vantora is
    // ready.\r\nfailed" splits into the note and "failed", and the log becomes the new note, a
    // line break and "failed".
    const std::size_t end = before.find(L"\r\n");
    const std::wstring first = before.substr(0, end);
    const std::wstring rest = end == std::wstring::npos ? std::wstring() : before.substr(end + 2);
    const bool noted = ready_notes().count(first) > 0;
    // Stored ahead of the early return, so that the next change of language recognises this note
    // as well.
    ready_notes().insert(translated);
    if (noted && rest.find_first_not_of(L" \r\n") == std::wstring::npos) return;  // the note alone
    // When the first line is no known note, the former text goes back unchanged and the new note
    // is dropped.
    log.set_text(noted ? translated + L"\r\n" + rest : before);
}

}  // namespace

void TranslateForm(const std::wstring& key) {
    const panel::FormTexts* texts = panel::FindFormTexts(key);
    formkit::Form* form = panel::TranslatedForm(key);
    if (!texts || !form) return;
    formkit::Control* log = key == L"main" && form->has_control(L"Memo1") ? &form->control(L"Memo1") : nullptr;
    // Read before the loop, which may overwrite the log.
    const std::wstring log_before = log ? log->text() : std::wstring();
    for (const panel::TextEntry& entry : texts->entries) panel::apply(*form, entry, panel::TranslatedString(entry.id));
    if (log) keep_log(*log, log_before);
    panel::rebuild_items(*form, *texts);
    panel::join_parts(*form, *texts);
    // Set after the table's entries, so this text with its colon replaces whatever they gave
    // Label1.
    if (key == L"apache_php_config" && form->has_control(L"Label1"))
        form->control(L"Label1").set_text(panel::TranslatedString(L"konfiguration") + L":");
    if (key == L"main")
        if (auto* main = dynamic_cast<TForm1*>(form)) main->MainFormButtonArrange();
}

void TranslateHints(const std::wstring& key) {
    if (key != L"apache_new") return;
    auto* main = dynamic_cast<TForm1*>(panel::TranslatedForm(L"main"));
    formkit::Form* form = panel::TranslatedForm(key);
    // The setting is read through the main form, so no hint is set until that form is registered.
    if (!main || !form || main->GetSetting(L"general", L"hints_off") == L"1") return;
    if (form->has_control(L"Edit1")) form->control(L"Edit1").set_hint(panel::TranslatedHint(L"apache_doc_root"));
    if (form->has_control(L"Edit3")) form->control(L"Edit3").set_hint(panel::TranslatedHint(L"apache_port"));
}
