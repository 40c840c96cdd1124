/*
 * Writes rule records back as text in the syntax the reader parses. write_rule_file walks the list
 * up to the end-of-list record, has format_rule_line build the text of each rule and sends it to a
 * replacement file, which it commits at the end. format_rule_line quotes texts and patterns
 * through quoted and builds dates and header letters in the reader's own forms, so a change to the
 * syntax has to be made on both sides.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "common/files/file_replace.h"
#include "mailcore/engine/text/fields.h"
#include "mailcore/store/rules/rule_file.h"

namespace {

std::string quoted(const char* text) {
    // Room for every character being escaped, two quotes and the NUL: 3 characters need up to 2 *
    // 3 + 3 = 9 bytes.
    std::string out(2 * std::strlen(text) + 3, '\0');
    quote_for_file(out.data(), text);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// A fixed-size text field of the record, which may lack its NUL.
std::string field_text(const char* field, int size) { return std::string(field, strnlen(field, static_cast<size_t>(size))); }

std::string date_digits(const rule_date& d) {
    char out[16];
    // The remainders keep each part to two digits, so the result has the 12 digits the reader
    // expects. Year 105 becomes "05", which is read back as 105.
    std::snprintf(out, sizeof out, "%02d%02d%02d%02d%02d%02d", d.year % 100, d.month % 100, d.day % 100,
                  d.hour % 100, d.minute % 100, d.second % 100);
    return out;
}

std::string header_letters(uint32_t mask) {
    std::string letters;
    // The letters must stand in the bit order of the HDR_ flags, so a flag that moves must move
    // here too. Mask 9, bits 0 and 3, gives "FS".
    const char* all = "FCTSRE";
    for (int bit = 0; bit < 6; ++bit) {
        if (mask & (1u << bit)) letters.push_back(all[bit]);
    }
    return letters;
}

std::string number(int32_t value) { return std::to_string(static_cast<long>(value)); }

}  // namespace

void format_rule_line(const filter_rule& rule, char* out, int size) {
    const rule_condition& c = rule.condition;
    // A comment line has no rule to disable, and "Disabled # ..." would
    // not read back.
    std::string text = (rule.flags & RULE_DISABLED) && rule.kind != RULE_COMMENT ? "Disabled " : "";
    const std::string neg = (rule.flags & RULE_NOT) ? "not " : "";
    // An action without a keyword is written as Exit, so the line still has a word where the
    // reader wants one.
    const char* keyword = action_keyword(rule.action);
    const std::string action =
        std::string(keyword ? keyword : "Exit") + " " + quoted(field_text(rule.parameter, kRuleParameterSize).c_str());
    auto q = [](const char* field, int width) { return quoted(field_text(field, width).c_str()); };
    switch (rule.kind) {
        case RULE_COMMENT: text += "# " + field_text(c.text, kRuleTextSize); break;
        case RULE_LABEL: text += "Label " + q(c.text, kRuleTextSize); break;
        case RULE_ALWAYS: text += "Always " + action; break;
        case RULE_HEADER:
            text += "If " + neg + "header " + quoted(header_letters(c.header.mask).c_str()) +
                    ((c.header.mask & HDR_EXACT) ? " is " : " contains ") + q(c.header.text, kRuleTextSize) + " " +
                    action;
            break;
        case RULE_EXPRESSION: {
            const char* scope = c.expression.scope == SCOPE_BOTH   ? "both"
                                : c.expression.scope == SCOPE_BODY ? "body"
                                                                   : "headers";
            text += "If " + neg + "expression " + scope + " matches " + q(c.expression.pattern, kRuleTextSize) + " " +
                    action;
            break;
        }
        case RULE_DATE:
            if (c.date.absolute) {
                // The reader drops the line break and the first of the three blanks; the two left
                // keep the date and the action apart.
                text += "If " + neg + "date absolute between " + date_digits(c.date.dates[0]) + " and " +
                        date_digits(c.date.dates[1]) + "\n   " + action;
            } else {
                text += "If " + neg + "date between " + number(c.date.relative.smaller) + " and " +
                        number(c.date.relative.larger) + " " + action;
            }
            break;
        case RULE_AGE:
            text += "If " + neg + "age " +
                    (c.age.absolute ? "absolute older than " + date_digits(c.age.date) : "older than " + number(c.age.number)) +
                    " " + action;
            break;
        case RULE_LIST_SCAN: text += "If " + neg + "ListScan " + q(c.text, kRuleTextSize) + " " + action; break;
        case RULE_ATTRIBUTE: text += "If " + neg + "attribute " + number(c.value) + " " + action; break;
        case RULE_COLOUR: text += "If " + neg + "colour " + number(c.value) + " " + action; break;
        case RULE_SIZE: {
            char comparison = c.size.comparison < 0 ? '<' : c.size.comparison > 0 ? '>' : '=';
            text += "If " + neg + "size " + comparison + " " + number(c.size.bytes) + " " + action;
            break;
        }
        case RULE_ATTACHMENT: {
            uint32_t mode = c.attachment.mode;
            // The mask leaves out the list and pattern bits, which the reader ORs into the same
            // value as the part.
            const char* part = (mode & 3) == ATT_FULL_NAME ? "FullName" : (mode & 3) == ATT_NAME_PART ? "NamePart" : "ExtnPart";
            const char* how = (mode & ATT_LIST) ? "lists" : (mode & ATT_PATTERN) ? "matches" : "contains";
            text += "If " + neg + "attachment " + part + " " + how + " " +
                    q(c.attachment.pattern, kAttachmentPatternSize) + " " + action;
            break;
        }
        // Clearing also removes a "Disabled " prefix, so RULE_END and unknown kinds give no text
        // at all.
        default: text.clear(); break;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

int write_rule_file(const list_header* list, const char* path, const char* title) {
    // A list holding just the end-of-list record has a count of 1 and passes, giving a file with
    // only the title.
    if (!list || !list->count || !path) return 0;
    file_replacement replacement;
    if (!begin_file_replacement(&replacement, path, "w")) return 0;
    std::fprintf(replacement.stream, "%s\n", title ? title : "Untitled");
    char line[1200];
    for (list_node* n = list->first; n; n = n->next) {
        const auto* rule = static_cast<const filter_rule*>(dlist_element(list, n));
        if (rule->kind == RULE_END) break;
        format_rule_line(*rule, line, sizeof line);
        std::fprintf(replacement.stream, "%s\n", line);
    }
    return commit_file_replacement(&replacement);
}
