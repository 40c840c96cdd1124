#include "antispam/checks/subject_tag.h"

#include "antispam/lib/text_utils.h"

namespace skorvel {

namespace {

// The header is copied into a new list with the changed lines, the rest
// appended as it is: putting lines back one by one would move the whole
// message once per Subject line.
template <typename Change>
void for_subject_lines(TMyStringList& lines, Change change) {
    TMyStringList result;
    bool changed = false;
    std::size_t i = 0;
    for (; i < lines.Count(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty()) break;  // end of the header
        std::string edited(line);
        if (StartsWith(UpperCase(line.substr(0, 7)), "SUBJECT") && change(edited)) changed = true;
        result.Add(edited);
    }
    if (!changed) return;
    result.AddStrings(lines, i);
    lines.Clear();
    lines.TakeStrings(result);
}

}  // namespace

bool TagSubjectLine(const TSkorvelSettings& settings, std::string& line) {
    if (settings.Subject.empty() || !StartsWith(UpperCase(std::string_view(line).substr(0, 7)), "SUBJECT"))
        return false;
    const std::string mark = "[" + settings.Subject + "]";
    if (line.find(mark) != std::string::npos) return false;
    const std::string left = TextBefore(line, ":");
    const std::string right = TextAfter(line, ":");
    if (left == right) return false;  // no colon
    line = left + ": " + mark + right;
    return true;
}

void AddSubjectTag(const TSkorvelSettings& settings, TMyStringList& lines) {
    if (settings.Subject.empty()) return;
    for_subject_lines(lines, [&](std::string& line) { return TagSubjectLine(settings, line); });
}

void RemoveSubjectTag(const TSkorvelSettings& settings, TMyStringList& lines) {
    if (settings.Subject.empty()) return;
    const std::string mark = "[" + settings.Subject + "]";
    for_subject_lines(lines, [&](std::string& line) {
        if (line.find(mark) == std::string::npos) return false;
        const std::string left = TextBefore(line, mark);
        const std::string right = TextAfter(line, mark);
        if (left == right) return false;
        line = left + right;
        return true;
    });
}

}  // namespace skorvel
