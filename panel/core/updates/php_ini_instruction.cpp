/*
 * Copies php.ini line by line into a new buffer, adding or dropping one semicolon on matching
 * lines, and swaps the buffer in only if something changed.
 */
#include "panel/core/updates/php_ini_instruction.h"

#include <string_view>

namespace panel {

namespace {

size_t skip_blanks(std::string_view line, size_t at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return at;
}

}  // namespace

bool ApplyPhpIniInstruction(std::string& ini, const std::wstring& extra) {
    const bool comment_out = extra == L"eacc_on";
    if (!comment_out && extra != L"eacc_off") return false;
    bool changed = false;
    std::string out;
    out.reserve(ini.size() + 16);
    size_t start = 0;
    while (start < ini.size()) {
        size_t end = ini.find('\n', start);
        // The line keeps its line feed; a last line without one runs to the end of the text.
        end = end == std::string::npos ? ini.size() : end + 1;
        std::string_view line(ini.data() + start, end - start);
        size_t first = skip_blanks(line, 0);
        const bool commented = first < line.size() && line[first] == ';';
        // Blanks after the semicolon are skipped too, so "; zend_extension" matches, while a
        // second semicolon there prevents a match.
        size_t directive = commented ? skip_blanks(line, first + 1) : first;
        const bool extension_line = line.substr(directive).starts_with("zend_extension") &&
                                    line.find("eAccelerator_ts.dll") != std::string_view::npos;
        // A line already in the wanted state falls through to the plain copy, so a repeated
        // instruction returns false.
        if (extension_line && comment_out && !commented) {
            out += ';';
            out += line;
            changed = true;
        } else if (extension_line && !comment_out && commented) {
            out += line.substr(0, first);
            out += line.substr(first + 1);
            changed = true;
        } else {
            out += line;
        }
        start = end;
    }
    if (changed) ini.swap(out);
    return changed;
}

}  // namespace panel
