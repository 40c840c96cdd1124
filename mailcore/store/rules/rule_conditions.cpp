// The condition passes of a rule run: the header and the body of the working
// copy are each read once for all rules, the MIME parts parsed only for
// attachment rules on a multipart message.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/pattern/match.h"
#include "common/text/case_fold.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/membership_file.h"
#include "mailcore/store/parts/part_files.h"
#include "mailcore/store/rules/rule_run.h"

namespace {

// Bounds both a piece from read_piece and a joined or unfolded line in header_pass, so one endless
// line cannot make memory use grow without limit.
constexpr size_t kLineLimit = 8192;

// Ties a header field to its bit in a rule's header mask. The prefix is upper case because it is
// compared with an upper-cased line, and its colon keeps a longer field name that starts alike
// from matching.
struct header_name {
    const char* prefix;
    uint32_t bit;
};
constexpr header_name kHeaderNames[] = {
    {"FROM:", HDR_FROM},         {"CC:", HDR_CC},         {"TO:", HDR_TO},
    {"SUBJECT:", HDR_SUBJECT}, {"REPLY-TO:", HDR_REPLY_TO}, {"SENDER:", HDR_SENDER},
};

bool enabled(const filter_rule& rule) { return !(rule.flags & RULE_DISABLED); }

void upper_in_place(std::string& text) {
    for (char& c : text) c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(c)));
}

// Reads one physical line without CR/LF; false at the end. A line longer
// than the limit comes in pieces of the limit, *ended false until its end.
bool read_piece(FILE* file, std::string* out, bool* ended) {
    out->clear();
    int c;
    while ((c = std::getc(file)) != EOF) {
        if (c == '\n') {
            *ended = true;
            if (!out->empty() && out->back() == '\r') out->pop_back();
            return true;
        }
        out->push_back(static_cast<char>(c));
        // A line of exactly 8192 characters returns here with *ended false; the next call then
        // meets the newline at once and gives an empty piece with *ended true. Callers must not
        // take that piece for an empty line.
        if (out->size() >= kLineLimit) {
            *ended = false;
            return true;
        }
    }
    *ended = true;
    if (!out->empty() && out->back() == '\r') out->pop_back();
    // A last line without a newline is still handed out; false means no text was left.
    return !out->empty();
}

// Reduces a header value or a list line to the address in it. An empty result stands for "no
// address", which same_address never lets match.
std::string bare(const std::string& text) {
    char out[512];
    if (!extract_address(out, text.c_str(), sizeof out)) return "";
    return out;
}

// Tells which passes the enabled rules call for. first_body is the index of the first expression
// that looks at the body, or -1, so that body_pass need not search from the start.
struct rule_kinds {
    bool header = false, header_expr = false, body_expr = false, list_scan = false;
    bool attribute = false, attachment = false;
    int first_body = -1;
};

// Tests one unfolded line against the enabled rules that have not matched yet. A mark once set is
// kept, so one fitting line is enough; the marks must be zero beforehand, which run_rule_records
// sees to.
void match_header_line(rule_run* run, const rule_kinds& kinds, const std::string& line) {
    std::string upper = line;
    upper_in_place(upper);
    uint32_t bit = 0;
    for (const header_name& name : kHeaderNames) {
        if (upper.compare(0, std::strlen(name.prefix), name.prefix) == 0) {
            bit = name.bit;
            if (kinds.list_scan && (bit == HDR_FROM || bit == HDR_REPLY_TO)) {
                // Taken from the line as it came, not from the upper-cased copy, so the address
                // keeps its case. A repeated field replaces the value of the earlier one.
                size_t start = line.find_first_not_of(" \t", std::strlen(name.prefix));
                (bit == HDR_FROM ? run->from : run->reply_to) = start == std::string::npos ? "" : line.substr(start);
            }
            break;
        }
    }
    // A field outside the table can matter only to an expression.
    if (!bit && !kinds.header_expr) return;
    std::string value;
    if (bit) {
        // Only the exact comparison uses this value: "Subject:  Hello" gives "HELLO", without the
        // name and the blanks.
        size_t colon = upper.find(':');
        size_t start = upper.find_first_not_of(" \t", colon + 1);
        value = start == std::string::npos ? "" : upper.substr(start);
    }
    for (int i = 0; i < run->count; ++i) {
        filter_rule& rule = run->rules[i];
        if (!enabled(rule) || rule.matched) continue;
        if (rule.kind == RULE_HEADER && bit && (rule.condition.header.mask & bit)) {
            const char* text = rule.condition.header.text;
            // A lone asterisk is met by the mere presence of a field in the mask, even one with no
            // text.
            if (std::strcmp(text, "*") == 0) {
                rule.matched = 1;
            } else if (rule.condition.header.mask & HDR_EXACT) {
                rule.matched = compare_text_nocase(value.c_str(), text) == 0;
            } else {
                // This searches the whole line, field name included. It is case-sensitive and
                // relies on run_rule_records having upper-cased the rule text.
                rule.matched = std::strstr(upper.c_str(), text) != nullptr;
            }
        } else if (rule.kind == RULE_EXPRESSION && rule.condition.expression.scope != SCOPE_BODY) {
            // Expressions see header lines of any name. Those whose scope is the body alone are
            // left to body_pass.
            rule.matched = match_pattern(rule.condition.expression.pattern, upper.c_str()) != 0;
        }
    }
}

// Reads the header, unfolding continuation lines; the file is left just
// after the empty line.
void header_pass(rule_run* run, const rule_kinds& kinds, FILE* file) {
    std::string line, piece, unfolded;
    bool ended = true, have = false;
    while (read_piece(file, &piece, &ended)) {
        // A long physical line: the rest of it joins this piece.
        while (!ended) {
            std::string more;
            if (!read_piece(file, &more, &ended)) break;
            // Text over the limit is still read, then dropped, so that the next read starts on a
            // new physical line.
            if (piece.size() < kLineLimit) piece.append(more, 0, kLineLimit - piece.size());
        }
        // Tested only after the pieces are joined, so an empty remainder of a long line cannot end
        // the header early.
        if (piece.empty()) break;
        if ((piece[0] == ' ' || piece[0] == '\t') && have) {
            if (unfolded.size() < kLineLimit) unfolded.append(piece, 0, kLineLimit - unfolded.size());
            continue;
        }
        // A line is known to be complete only once the next one turns out not to continue it.
        // Matching therefore runs one line behind, and the last line is matched after the loop.
        if (have) match_header_line(run, kinds, unfolded);
        unfolded = piece;
        have = true;
    }
    if (have) match_header_line(run, kinds, unfolded);
}

// Leaves the file where header_pass would, for runs in which nothing but body expressions reads
// the copy.
void skip_header(FILE* file) {
    std::string piece;
    bool ended = true, line_start = true;
    while (read_piece(file, &piece, &ended)) {
        // line_start tells a real empty line from the empty remainder of a line that just filled
        // the limit; only the former ends the header.
        if (line_start && ended && piece.empty()) return;
        line_start = ended;
    }
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The longest run of plain characters every text the (upper-cased) pattern
// matches must hold; empty when none can be told. Only plain ASCII counts.
std::string required_literal(const char* pattern) {
    // For "FREE*MONEY[0-9]" the runs are FREE and MONEY, and MONEY is returned as the longer. Of
    // runs of equal length the first stays.
    std::string best, current;
    auto flush = [&] {
        if (current.size() > best.size()) best = current;
        current.clear();
    };
    for (const char* p = pattern; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '[') {
            // A class offers a choice of characters, so none of its text is required. An unclosed
            // one ends the scan with the runs found so far.
            flush();
            const char* close = std::strchr(p + 1, ']');
            if (!close) break;
            p = close;
        } else if (c == '*' || c == '?' || c == '+' || c == '\\' || c == '/' || c >= 128) {
            flush();
        } else {
            current.push_back(ascii_upper(static_cast<char>(c)));
        }
    }
    flush();
    return best;
}

// Keeps the literal beside its rule so that it is worked out once, not for each line. The pointer
// leads into run->rules, which must stay in place during the pass.
struct body_rule {
    filter_rule* rule;
    std::string literal;
};

// Starts at the file position that header_pass or skip_header left. Each piece is matched by
// itself, so a pattern cannot match across a line break or across the cut in an overlong line.
void body_pass(rule_run* run, const rule_kinds& kinds, FILE* file) {
    std::vector<body_rule> body_rules;
    for (int i = kinds.first_body; i >= 0 && i < run->count; ++i) {
        filter_rule& rule = run->rules[i];
        if (enabled(rule) && rule.kind == RULE_EXPRESSION && (rule.condition.expression.scope & SCOPE_BODY))
            body_rules.push_back({&rule, required_literal(rule.condition.expression.pattern)});
    }
    std::string piece, upper;
    bool ended = true;
    // Goes down only when a rule matches in this pass; at zero the rest of the body is not read.
    size_t unmatched = body_rules.size();
    while (unmatched && read_piece(file, &piece, &ended)) {
        if (piece.empty()) continue;
        // Upper-cased like the header lines and the patterns, so that
        // letters (classes included) compare without regard to case.
        upper.resize(piece.size());
        for (size_t i = 0; i < piece.size(); ++i)
            upper[i] = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(piece[i])));
        for (body_rule& body : body_rules) {
            filter_rule* rule = body.rule;
            // A rule whose scope covers both parts may already have been marked by a header line.
            if (rule->matched) continue;
            // A line without the pattern's plain text cannot match: most
            // lines are passed over without running the matcher.
            if (!body.literal.empty() && upper.find(body.literal) == std::string::npos) continue;
            if (match_pattern(rule->condition.expression.pattern, upper.c_str())) {
                rule->matched = 1;
                --unmatched;
            }
        }
    }
}

bool contains_nocase(const std::string& text, const char* part) { return find_text_nocase(text.c_str(), part) != nullptr; }

// The list mode wins over the pattern mode; with neither set, the text is looked for anywhere in
// the tested name.
bool attachment_name_matches(const filter_rule& rule, const std::string& tested) {
    uint32_t mode = rule.condition.attachment.mode;
    const char* pattern = rule.condition.attachment.pattern;
    if (mode & ATT_LIST) {
        std::string items = pattern;
        size_t start = 0;
        // With ".exe,.scr" and the tested text ".SCR", the first item fails and the second is
        // found. A trailing comma yields one last empty item, which is skipped; blanks around
        // items are not trimmed.
        while (start <= items.size()) {
            size_t comma = items.find(',', start);
            std::string item = items.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!item.empty() && contains_nocase(tested, item.c_str())) return true;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return false;
    }
    if (mode & ATT_PATTERN) return match_pattern(pattern, tested.c_str()) != 0;
    return contains_nocase(tested, pattern);
}

// Depends on the summary having been read, since its multipart flag decides whether to go on. When
// the pass returns early, attachment rules keep their cleared marks and do not match.
void attachment_pass(rule_run* run) {
    if (!(run->summary.flags & MSG_MULTIPART)) return;
    if (!refresh_rule_parts(run)) return;
    for (int i = 0; i < run->count; ++i) {
        filter_rule& rule = run->rules[i];
        if (!enabled(rule) || rule.kind != RULE_ATTACHMENT || rule.matched) continue;
        uint16_t* slots = rule.condition.attachment.sequences;
        std::memset(slots, 0, sizeof rule.condition.attachment.sequences);
        int used = 0;
        for (list_node* n = run->parts.first; n; n = n->next) {
            const message_part* part = node_part(n);
            std::string name(part->file_name, strnlen(part->file_name, sizeof part->file_name));
            size_t dot = name.rfind('.');
            std::string tested;
            // For "archive.tar.gz" the name part is "archive.tar" and the default case gives
            // ".gz", dot included, since the last dot divides. A name without a dot is all name
            // part and has an empty extension.
            switch (rule.condition.attachment.mode & 3) {
                case ATT_FULL_NAME: tested = name; break;
                case ATT_NAME_PART: tested = dot == std::string::npos ? name : name.substr(0, dot); break;
                default: tested = dot == std::string::npos ? "" : name.substr(dot); break;
            }
            if (name.empty() || !attachment_name_matches(rule, tested)) continue;
            rule.matched = 1;
            // The loop goes on after the first hit to collect the sequence numbers of further
            // parts. Hits beyond kAttachmentSlots leave the rule matched but are not recorded.
            if (used < kAttachmentSlots) slots[used++] = static_cast<uint16_t>(part->sequence);
        }
    }
}

// The text is formatted first and then passed on as an argument, so a percent sign in a list name
// is not read as a format. Messages are cut at 299 characters.
void report(const char* format, const char* text = "") {
    char message[300];
    std::snprintf(message, sizeof message, format, text);
    write_system_message_fmt(kRuleCopySource, MSG_NORMAL, "Filter: %s", message);
}

// Two missing addresses must not count as equal, or a message without a Reply-To would match a
// line that holds no address.
bool same_address(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && compare_text_nocase(a.c_str(), b.c_str()) == 0;
}

// Looks for the From or Reply-To address in a text file of addresses and \MATCH patterns, stopping
// at the first hit. A file that cannot be opened is reported and counts as no match, so the run
// goes on.
bool scan_address_file(rule_run* run, const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        report("ListScan rule referenced empty list");
        return false;
    }
    std::string line;
    bool ended = true, hit = false;
    while (!hit && read_piece(file, &line, &ended)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        // This test must come before the one that skips lines starting with a backslash. The 6
        // below is the length of "\MATCH".
        if (starts_with_nocase(line.c_str(), "\\MATCH")) {
            std::string pattern = line.substr(6);
            size_t start = pattern.find_first_not_of(" \t");
            pattern = start == std::string::npos ? "" : pattern.substr(start);
            hit = (!run->from.empty() && match_pattern(pattern.c_str(), run->from.c_str())) ||
                  (!run->reply_to.empty() && match_pattern(pattern.c_str(), run->reply_to.c_str()));
            continue;
        }
        if (line.empty() || line[0] == '\\' || line[0] == ';') continue;
        // A leading comma and all text from the first 0x01 byte on are removed before the address
        // is extracted.
        std::string entry = line[0] == ',' ? line.substr(1) : line;
        size_t cut = entry.find('\x01');
        if (cut != std::string::npos) entry.resize(cut);
        std::string address = bare(entry);
        if (address.size() > 185) address.resize(185);
        hit = same_address(address, run->from) || same_address(address, run->reply_to);
    }
    std::fclose(file);
    return hit;
}

// 1 member, 0 not, -1 the list could not be locked.
int scan_mailing_list(rule_run* run, const char* name) {
    list_definition list{};
    if (find_list(&list, name, 0, nullptr, nullptr, nullptr) != 0) {
        report("ListScan rule referenced empty list");
        return 0;
    }
    // The lock is held from before the membership file is opened until after it is closed. A file
    // that fails to open still passes through unlock_list and counts as no match; only a refused
    // lock gives -1.
    if (!lock_list(name, 3)) {
        report("ListScan rule: contention error opening list '%s'", name);
        return -1;
    }
    int hit = 0;
    membership_handle* handle = open_membership_file(&list, 1);
    if (!handle) {
        report("ListScan rule: error opening list '%s'", name);
    } else {
        member_record member{};
        member.size = sizeof member;
        hit = (!run->from.empty() && find_member(handle, &member, run->from.c_str()) == 1) ||
              (!run->reply_to.empty() && find_member(handle, &member, run->reply_to.c_str()) == 1);
        close_membership_file(handle);
    }
    unlock_list(name);
    return hit;
}

int list_scan_pass(rule_run* run) {

    // Up to here these hold the whole header values; they are reduced once, before any list is
    // searched.
    run->from = bare(run->from);
    run->reply_to = bare(run->reply_to);
    for (int i = 0; i < run->count; ++i) {
        filter_rule& rule = run->rules[i];
        if (!enabled(rule) || rule.kind != RULE_LIST_SCAN) continue;
        const char* field = rule.condition.text;
        // "@" marks the rest of the text as the path of an address file; any other text is the
        // name of a mailing list.
        if (field[0] == '@') {
            rule.matched = scan_address_file(run, field + 1);
        } else {
            int found = scan_mailing_list(run, field);
            // One busy list ends the evaluation. No rule action has run yet at this point, so the
            // whole run can be repeated later without doing anything twice.
            if (found < 0) return -1;
            rule.matched = found != 0;
        }
    }
    return 0;
}

}  // namespace

// Sets the matched marks that walk_rules later reads. Returns 0, or -1 when a mailing list could
// not be locked; a copy that cannot be opened only leaves the header and body rules unmatched.
int evaluate_rule_conditions(rule_run* run, bool whole_copy) {
    rule_kinds kinds;
    for (int i = 0; i < run->count; ++i) {
        const filter_rule& rule = run->rules[i];
        if (!enabled(rule)) continue;
        switch (rule.kind) {
            case RULE_HEADER: kinds.header = true; break;
            case RULE_EXPRESSION:
                if (rule.condition.expression.scope & SCOPE_HEADERS) kinds.header_expr = true;
                if ((rule.condition.expression.scope & SCOPE_BODY) && !kinds.body_expr) {
                    kinds.body_expr = true;
                    kinds.first_body = i;
                }
                break;
            case RULE_LIST_SCAN: kinds.list_scan = true; break;
            case RULE_ATTRIBUTE: kinds.attribute = true; break;
            case RULE_ATTACHMENT: kinds.attachment = true; break;
            default: break;
        }
    }
    (void)whole_copy;
    if (kinds.header || kinds.header_expr || kinds.list_scan || kinds.body_expr) {
        FILE* file = std::fopen(run->copy_path, "rb");
        if (file) {
            std::vector<char> buffer(64 * 1024);
            // The buffer must be set before the first read and must outlive the stream, so the
            // vector is declared in this block and the file is closed before the block ends.
            std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
            // List scans need the From and Reply-To values, so they call for the header pass even
            // when no rule tests a header.
            if (kinds.header || kinds.header_expr || kinds.list_scan) {
                header_pass(run, kinds, file);
            } else {
                skip_header(file);
            }
            if (kinds.body_expr) body_pass(run, kinds, file);
            std::fclose(file);
        }
    }
    if (kinds.attachment) attachment_pass(run);
    for (int i = 0; i < run->count; ++i) {
        filter_rule& rule = run->rules[i];
        if (!enabled(rule)) continue;
        // One shared bit is enough; the message need not have all the attributes the rule names.
        if (rule.kind == RULE_ATTRIBUTE) rule.matched = (static_cast<uint32_t>(rule.condition.value) & run->summary.flags) != 0;
        if (rule.kind == RULE_SIZE) {
            // The size comes from the job's information, not from the copy, which may hold only
            // part of the message. With a limit of 50000 and a positive comparison, 50001 matches
            // and 50000 does not.
            int64_t size = run->info.message_size, limit = rule.condition.size.bytes;
            int comparison = rule.condition.size.comparison;
            rule.matched = comparison < 0 ? size < limit : comparison > 0 ? size > limit : size == limit;
        }
    }
    // List scans come last because they use the addresses header_pass collected.
    if (kinds.list_scan) return list_scan_pass(run);
    return 0;
}
