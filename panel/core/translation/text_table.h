// The panel's string ids: which form applies which text to which of its
// controls, and which ids only messages fetch.
#pragma once

#include <span>
#include <string_view>

namespace panel {

enum class TextTarget {
    Caption,     // the form window's own title
    Control,     // a control's caption or text (a memo's whole text)
    MenuItem,    // a menu item of one of the form's menus
    Column,      // column `index` of a list view
    Item,        // item `index` of a combo box (the list is rebuilt)
    JoinedPart,  // one part of a text joined from several ids
};

struct TextEntry {
    const wchar_t* id;
    TextTarget target;
    const wchar_t* name;  // control or menu item; empty for the caption
    int index;
};

struct FormTexts {
    const wchar_t* key;         // the form key TranslateForm is called with
    const wchar_t* form_class;  // the form it belongs to
    std::span<const TextEntry> entries;  // in the order they are applied
};

struct MessageText {
    const wchar_t* id;
    const wchar_t* fetched_by;  // the forms whose routines show it
};

std::span<const FormTexts> FormTextTable();
std::span<const MessageText> MessageTextTable();
// Ids of the hint files.
std::span<const wchar_t* const> HintIds();

// nullptr for a key no form has.
const FormTexts* FindFormTexts(std::wstring_view key);

}  // namespace panel
