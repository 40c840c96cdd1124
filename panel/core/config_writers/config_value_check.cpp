/*
 * Decides whether a setting may go into a generated configuration file, and refuses it by
 * exception if not. Single values are scanned character by character against the rules of their
 * shape, while free directive text is read line by line with a stack of open sections. Both checks
 * end in the same refusal function, which builds the translated message and never returns, so code
 * after a refusal can rely on the condition being false.
 */
#include "panel/core/config_writers/config_value_check.h"

#include <cctype>
#include <string_view>
#include <vector>

#include "panel/core/translation/translated_text.h"
#include "panel/formkit/application.h"

namespace panel {

// The administrator reads the refusal in the panel's language.
void RefuseConfigValue(const std::string& setting, const std::string& value, const wchar_t* why_id, const wchar_t* why_english,
            const std::string& insert) {
    // The reason is translated first with its own %1, then becomes %3 of the outer sentence.
    const std::wstring why = TranslatedText(why_id, {formkit::widen(insert)}, why_english);
    throw ConfigValueError(formkit::narrow(
        TranslatedText(L"wert_abgelehnt", {formkit::widen(setting), formkit::widen(value.substr(0, 60)), why},
                       L"The setting %1 (\"%2\") %3; nothing was written.")));
}

void check_config_value(const std::string& setting, const std::string& value, ValueShape shape) {
    // The other shapes let an empty value through, so a caller that needs one filled must check
    // that itself.
    if ((shape == ValueShape::Name || shape == ValueShape::Number) && value.empty())
        RefuseConfigValue(setting, value, L"wert_leer", L"is empty");
    if (shape == ValueShape::Number && value.find_first_not_of("0123456789") != std::string::npos)
        RefuseConfigValue(setting, value, L"wert_keine_zahl", L"is not a whole number");
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') RefuseConfigValue(setting, value, L"wert_zeilenumbruch", L"holds a line break");
        if (c == '"') RefuseConfigValue(setting, value, L"wert_anfuehrungszeichen", L"holds a double quote");
        // Blanks and angle brackets are harmless between quotes, so a quoted value skips the
        // remaining tests.
        if (shape == ValueShape::Quoted) continue;
        if (c == '<' || c == '>') RefuseConfigValue(setting, value, L"wert_spitze_klammer", L"holds '<' or '>'");
        if ((shape == ValueShape::Word || shape == ValueShape::Name) && (c == ' ' || c == '\t'))
            RefuseConfigValue(setting, value, L"wert_leerzeichen", L"holds a blank");
    }
}

void check_directive_lines(const std::string& setting, const std::string& text) {
    if (text.find('\0') != std::string::npos) RefuseConfigValue(setting, text, L"wert_zeilenumbruch", L"holds a line break");
    std::vector<std::string> open;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        // With CR LF the next round starts on the LF and yields an empty line, which the length
        // test below skips.
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.size() < 2 || line.front() != '<') continue;
        const bool closing = line[1] == '/';
        line.remove_prefix(closing ? 2 : 1);
        std::string name;
        while (!line.empty() && line.front() != '>' && line.front() != ' ' && line.front() != '\t') {
            // Lower case lets "<Directory x>" be closed by "</directory>": the first pushes
            // "directory", the second finds it on top and pops it.
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(line.front())));
            line.remove_prefix(1);
        }
        // Tested before the stack is touched, so even a properly paired host block is refused.
        if (name == "virtualhost") RefuseConfigValue(setting, text, L"wert_virtualhost", L"opens or closes a <VirtualHost> block");
        if (!closing) {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            // Only the innermost open section may be closed: after "<IfModule a>" and "<Directory
            // b>", a "</IfModule>" is refused because "directory" is on top.
            RefuseConfigValue(setting, text, L"wert_block_zu", L"closes a <%1> block it did not open", name);
        } else {
            open.pop_back();
        }
    }
    // Sections left over at the end would swallow the lines written after this text; the message
    // names the innermost one.
    if (!open.empty()) RefuseConfigValue(setting, text, L"wert_block_offen", L"leaves a <%1> block open", open.back());
}

}  // namespace panel
