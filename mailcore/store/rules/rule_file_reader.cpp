/*
 * Turns the text of a rule file into a list of filter_rule records. load_rule_file joins physical
 * lines through logical_line_reader and gives each one of acceptable length to parse_rule_line,
 * which keeps blank and comment lines as records and passes the rest to parse_statement. That
 * function and parse_condition set the kind and read the fields in order, ending in parse_action
 * where the rule has an action; a false from any of them rejects the whole line. The line reader
 * holds one physical line read ahead, so skip_title has to come before the first read.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mailcore/engine/messages/system_messages.h"
#include "common/text/case_fold.h"
#include "mailcore/engine/text/fields.h"
#include "mailcore/store/rules/rule_file.h"

namespace {

constexpr alloc_id ALLOC_RULE_LIST = 7000;
constexpr source_id kRulesSource = 40;
// A logical line may be longer than a hand-written one usually is: the
// writer quotes texts, and a text full of quotes and backslashes doubles.
constexpr size_t kLogicalLineMax = 1023;
constexpr const char* kBlanks = " \t";

// The fields of one line, taken one after the other.
class field_reader {
public:
    // The text is not copied, so it must outlive the reader. The buffer is as long as the whole
    // text because one field may take up all of it.
    explicit field_reader(const char* text) : text_(text), out_(std::strlen(text) + 1, '\0') {}
    // false when no field is left or a quote is not closed.
    bool next(std::string* field) {
        if (position_ < 0) return false;
        int next = next_field(text_, kBlanks, out_.data(), position_);
        if (next <= 0) {
            // The failure is kept: after a missing field or an open quote every later call fails
            // too, so a caller may chain calls with || and test once.
            position_ = -1;
            return false;
        }
        position_ = next;
        *field = out_.data();
        return true;
    }
    // The field is used up even when it differs from the keyword, so this suits only places where
    // one word is allowed and a mismatch rejects the line.
    bool next_is(const char* keyword) {
        std::string field;
        return next(&field) && compare_text_nocase(field.c_str(), keyword) == 0;
    }

private:
    const char* text_;
    std::string out_;
    int position_ = 0;
};

void copy_text(char* out, int size, const std::string& text) {
    std::snprintf(out, static_cast<size_t>(size), "%.*s", size - 1, text.c_str());
}

bool same(const std::string& field, const char* keyword) { return compare_text_nocase(field.c_str(), keyword) == 0; }

// Reading stops at the first character that is not a digit: "30d" gives 30, and a word without
// leading digits gives 0 and does not reject the line.
int32_t number(const std::string& field) { return static_cast<int32_t>(std::strtol(field.c_str(), nullptr, 10)); }

// "yymmddhhmmss"; a year below 80 is 20yy. The digits are not checked.
bool parse_date(const std::string& field, rule_date* out) {
    if (field.size() < 12) return false;
    auto pair = [&](int at) { return static_cast<uint8_t>((field[at] - '0') * 10 + (field[at + 1] - '0')); };
    out->year = pair(0);
    // Years count from 1900, so "97" stays 97 and "05" becomes 105; without this 2005 would sort
    // before 1997.
    if (out->year < 80) out->year = static_cast<uint8_t>(out->year + 100);
    out->month = pair(2);
    out->day = pair(4);
    out->hour = pair(6);
    out->minute = pair(8);
    out->second = pair(10);
    return true;
}

// Byte order equals date order only while rule_date starts with the year and goes down to the
// second in single bytes; a wider or moved member would break the sorting in parse_condition.
bool earlier(const rule_date& a, const rule_date& b) { return std::memcmp(&a, &b, sizeof a) < 0; }

bool parse_action(field_reader& fields, filter_rule* rule) {
    std::string field;
    if (!fields.next(&field)) return false;
    int action = find_action_keyword(field.c_str());
    if (action < 0) return false;
    rule->action = static_cast<uint16_t>(action);
    // The parameter is optional: without one it stays empty from the zeroed record. Fields after
    // it are not read.
    if (fields.next(&field)) copy_text(rule->parameter, kRuleParameterSize, field);
    return true;
}

// Reads the part after IF. The record must arrive zeroed, because header letters are ORed into the
// mask and the absolute marks are set but not cleared.
bool parse_condition(field_reader& fields, filter_rule* rule) {
    std::string field;
    if (!fields.next(&field)) return false;
    rule_condition& c = rule->condition;
    if (same(field, "NOT")) {
        rule->flags |= RULE_NOT;
        return parse_condition(fields, rule);
    }
    if (same(field, "HEADER")) {
        rule->kind = RULE_HEADER;
        if (!fields.next(&field)) return false;
        // Each letter adds one header, in any order and either case: "fs" sets HDR_FROM and
        // HDR_SUBJECT. Other letters are skipped.
        for (char letter : field) {
            switch (upcase_char_ext(static_cast<unsigned char>(letter))) {
                case 'F': c.header.mask |= HDR_FROM; break;
                case 'C': c.header.mask |= HDR_CC; break;
                case 'T': c.header.mask |= HDR_TO; break;
                case 'S': c.header.mask |= HDR_SUBJECT; break;
                case 'R': c.header.mask |= HDR_REPLY_TO; break;
                case 'E': c.header.mask |= HDR_SENDER; break;
                default: break;
            }
        }
        if (!fields.next(&field)) return false;
        if (same(field, "IS")) {
            c.header.mask |= HDR_EXACT;
        } else if (!same(field, "CONTAINS")) {
            return false;
        }
        if (!fields.next(&field)) return false;
        copy_text(c.header.text, kRuleTextSize, field);
        return parse_action(fields, rule);
    }
    if (same(field, "EXPRESSION")) {
        rule->kind = RULE_EXPRESSION;
        if (!fields.next(&field)) return false;
        if (same(field, "BODY")) {
            c.expression.scope = SCOPE_BODY;
        } else if (same(field, "HEADERS")) {
            c.expression.scope = SCOPE_HEADERS;
        } else if (same(field, "BOTH")) {
            c.expression.scope = SCOPE_BOTH;
        } else {
            return false;
        }
        if (!fields.next_is("MATCHES") || !fields.next(&field)) return false;
        copy_text(c.expression.pattern, kRuleTextSize, field);
        return parse_action(fields, rule);
    }
    if (same(field, "DATE")) {
        rule->kind = RULE_DATE;
        if (!fields.next(&field)) return false;
        std::string first, second;
        if (same(field, "ABSOLUTE")) {
            c.date.absolute = 1;
            if (!fields.next_is("BETWEEN") || !fields.next(&first) || !fields.next_is("AND") || !fields.next(&second))
                return false;
            rule_date a{}, b{};
            if (!parse_date(first, &a) || !parse_date(second, &b)) return false;
            c.date.dates[0] = earlier(b, a) ? b : a;
            c.date.dates[1] = earlier(b, a) ? a : b;
        } else {
            if (!same(field, "BETWEEN") || !fields.next(&first) || !fields.next_is("AND") || !fields.next(&second))
                return false;
            int32_t a = number(first), b = number(second);
            // "between 3 and 10" and "between 10 and 3" both give larger 10 and smaller 3.
            c.date.relative.larger = a > b ? a : b;
            c.date.relative.smaller = a > b ? b : a;
        }
        return parse_action(fields, rule);
    }
    if (same(field, "AGE")) {
        rule->kind = RULE_AGE;
        if (!fields.next(&field)) return false;
        if (same(field, "ABSOLUTE")) {
            c.age.absolute = 1;
            if (!fields.next(&field)) return false;
        }
        if (!same(field, "OLDER") || !fields.next(&field)) return false;
        // THAN may be left out: in "older 30" the field just read is already the number.
        if (same(field, "THAN") && !fields.next(&field)) return false;
        if (c.age.absolute) {
            if (!parse_date(field, &c.age.date)) return false;
        } else {
            c.age.number = number(field);
        }
        return parse_action(fields, rule);
    }
    if (same(field, "LISTSCAN")) {
        rule->kind = RULE_LIST_SCAN;
        if (!fields.next(&field)) return false;
        copy_text(c.text, kRuleTextSize, field);
        return parse_action(fields, rule);
    }
    if (same(field, "ATTRIBUTE") || same(field, "COLOUR") || same(field, "COLOR")) {
        rule->kind = same(field, "ATTRIBUTE") ? RULE_ATTRIBUTE : RULE_COLOUR;
        if (!fields.next(&field)) return false;
        c.value = number(field);
        return parse_action(fields, rule);
    }
    if (same(field, "SIZE")) {
        rule->kind = RULE_SIZE;
        if (!fields.next(&field)) return false;
        // The sign is a field by itself, as in "> 1000", and only its first character counts;
        // anything other than < or > means equal.
        c.size.comparison = field[0] == '<' ? -1 : field[0] == '>' ? 1 : 0;
        if (!fields.next(&field)) return false;
        c.size.bytes = number(field);
        return parse_action(fields, rule);
    }
    if (same(field, "ATTACHMENT")) {
        rule->kind = RULE_ATTACHMENT;
        if (!fields.next(&field)) return false;
        // A word other than FULLNAME and NAMEPART selects the extension, which is how the writer's
        // "ExtnPart" is read.
        c.attachment.mode = same(field, "FULLNAME") ? ATT_FULL_NAME : same(field, "NAMEPART") ? ATT_NAME_PART : ATT_EXTENSION;
        if (!fields.next(&field)) return false;
        if (same(field, "LISTS")) c.attachment.mode |= ATT_LIST;
        if (same(field, "MATCHES")) c.attachment.mode |= ATT_PATTERN;
        if (!fields.next(&field)) return false;
        copy_text(c.attachment.pattern, kAttachmentPatternSize, field);
        return parse_action(fields, rule);
    }
    return false;
}

bool parse_statement(field_reader& fields, filter_rule* rule) {
    std::string field;
    if (!fields.next(&field)) return false;
    if (same(field, "IF")) return parse_condition(fields, rule);
    if (same(field, "LABEL")) {
        rule->kind = RULE_LABEL;
        if (!fields.next(&field)) return false;
        copy_text(rule->condition.text, kRuleTextSize, field);
        return true;
    }
    if (same(field, "ALWAYS")) {
        rule->kind = RULE_ALWAYS;
        return parse_action(fields, rule);
    }
    if (same(field, "DISABLED")) {
        rule->flags |= RULE_DISABLED;
        // The rest is parsed as usual, so a disabled rule keeps its kind, condition and action and
        // can be written back whole.
        return parse_statement(fields, rule);
    }
    return false;
}

// Reads one physical line without its line end (carriage returns dropped);
// false at the end of the file. Text past limit is counted but not kept.
bool read_physical_line(FILE* file, std::string* line, size_t* length) {
    line->clear();
    *length = 0;
    int c = std::fgetc(file);
    // Only an end of file before the first character ends the reading; a last line without a line
    // end is still returned.
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(file)) {
        if (c == '\r') continue;
        // Keeps at most 1024 characters, one above the limit, so memory stays bounded on a huge
        // line while length goes on counting.
        if (line->size() <= kLogicalLineMax) line->push_back(static_cast<char>(c));
        ++*length;
    }
    return true;
}

// One logical line: a physical line and the lines that continue it.
class logical_line_reader {
public:
    explicit logical_line_reader(FILE* file) : file_(file) { have_ = read_physical_line(file_, &next_, &next_length_); }
    // false at the end; line_number is that of the first physical line.
    bool read(std::string* line, int* line_number, bool* too_long) {
        if (!have_) return false;
        *line = next_;
        // The total comes from the counted lengths, since the kept text is capped and would hide
        // how long the line was.
        size_t total = next_length_;
        *line_number = ++physical_;
        for (;;) {
            have_ = read_physical_line(file_, &next_, &next_length_);
            // The line that ends the loop stays in next_ for the following call. An empty line
            // also ends the rule.
            if (!have_ || next_.empty() || (next_[0] != ' ' && next_[0] != '\t')) break;
            ++physical_;
            // Only one leading blank is removed, so a further one must separate the fields: the
            // writer's three blanks leave two.
            line->append(next_, 1, std::string::npos);
            total += next_length_ - 1;
        }
        *too_long = total > kLogicalLineMax;
        return true;
    }
    void skip_title(char* title_out) {
        ++physical_;
        if (title_out) copy_text(title_out, kRuleTitleSize, have_ ? next_ : std::string());
        if (have_) have_ = read_physical_line(file_, &next_, &next_length_);
    }

private:
    FILE* file_;
    std::string next_;
    size_t next_length_ = 0;
    bool have_ = false;
    int physical_ = 0;
};

}  // namespace

int parse_rule_line(const char* text, filter_rule* rule) {
    std::memset(rule, 0, sizeof *rule);
    const char* start = text + std::strspn(text, kBlanks);
    // A comment mark counts only in the first column. A blank line becomes a comment with empty
    // text, so it survives loading and writing back.
    if (!*start || std::strchr("/;*#", text[0])) {
        rule->kind = RULE_COMMENT;
        const char* comment = *start ? text + 1 : start;
        comment += std::strspn(comment, kBlanks);
        copy_text(rule->condition.text, kRuleTextSize, comment);
        return 1;
    }
    field_reader fields(text);
    if (parse_statement(fields, rule)) return 1;
    std::memset(rule, 0, sizeof *rule);
    return 0;
}

filter_rule end_of_list_rule() {
    filter_rule rule{};
    rule.kind = RULE_END;
    return rule;
}

void load_rule_file(list_header* list, const char* path, char* title_out, std::vector<int>* dropped_lines) {
    dlist_init(list, sizeof(filter_rule), LIST_COPY_BLOCK, 0);
    if (title_out) title_out[0] = '\0';
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (file) {
        logical_line_reader reader(file);
        reader.skip_title(title_out);
        std::string line;
        int line_number = 0;
        bool too_long = false;
        while (reader.read(&line, &line_number, &too_long)) {
            filter_rule rule;
            // The length is tested first, so a line cut by the limit is never parsed as a shorter
            // rule.
            if (!too_long && parse_rule_line(line.c_str(), &rule)) {
                dlist_append(list, &rule, ALLOC_RULE_LIST);
                continue;
            }
            if (dropped_lines) dropped_lines->push_back(line_number);
            write_system_message_fmt(kRulesSource, MSG_SIGNIFICANT,
                                     "Filter: %.120s line %d cannot be read; the rule is ignored.", path,
                                     line_number);
        }
        std::fclose(file);
    }
    // Appended even when nothing was read, so a loaded list has a count of at least 1 and callers
    // test for more than 1 to find rules.
    filter_rule end = end_of_list_rule();
    dlist_append(list, &end, ALLOC_RULE_LIST);
}
