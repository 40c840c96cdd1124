/*
 * Looks up a message and fills its placeholders in a single pass, so a "%1" inside an inserted
 * value is not replaced again.
 */
#include "panel/core/translation/translated_text.h"

#include "panel/core/translation/translate_form.h"

namespace panel {

std::wstring TranslatedText(const wchar_t* id, const std::vector<std::wstring>& inserts, const wchar_t* english) {
    std::wstring text = TranslatedString(id);
    if (text.empty()) text = english;
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
            const std::size_t n = static_cast<std::size_t>(text[i + 1] - L'1');
            // With two inserts, "%3" vanishes from the text; "%0" or a lone "%" is copied as it
            // stands.
            if (n < inserts.size()) out += inserts[n];
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace panel
