// Parsing a content-control rule file into its statements.
#include <cstring>
#include <string>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "common/text/case_fold.h"
#include "mailcore/store/content_control/cc_matcher.h"
#include "mailcore/store/content_control/cc_rules.h"

namespace {

// Turns a rule file into the definition's list of statements and has the matcher compile it. The
// tokenizer hands over words with their positions, and the parser is a state machine that fills
// one statement at a time and appends it when a connector or the end of the file shows it is
// complete. An error removes the rule being read and parsing resumes at the next IF or IFNOT, so
// the remaining rules still take effect.
constexpr alloc_id ALLOC_CC_STATEMENT = 12602;
constexpr alloc_id ALLOC_CC_TEXT = 12603;
constexpr size_t kLineLimit = 8191;
constexpr size_t kTokenLimit = 255;

struct token {
    std::string text;
    int line;
    int column;
};

// Reads the file's tokens one at a time, keeping the line and column of each.
class tokenizer {
public:
    explicit tokenizer(FILE* file) : file_(file) {}

    // Line ends separate tokens like blanks do, so a statement may run over several lines, but a
    // quoted text ends with its line even if unclosed. Inside quotes a backslash takes the next
    // character literally: "a\"b" gives a"b. Characters past kTokenLimit are consumed but dropped.
    bool next(token& out) {
        for (;;) {
            while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t')) ++at_;
            if (at_ < line_.size()) break;
            if (!read_line()) return false;
        }
        out.line = number_;
        out.column = static_cast<int>(at_) + 1;
        out.text.clear();
        if (line_[at_] == '"') {
            ++at_;
            while (at_ < line_.size() && line_[at_] != '"') {
                if (line_[at_] == '\\' && at_ + 1 < line_.size()) ++at_;
                if (out.text.size() < kTokenLimit) out.text.push_back(line_[at_]);
                ++at_;
            }
            if (at_ < line_.size()) ++at_;  // the closing quote
        } else {
            while (at_ < line_.size() && line_[at_] != ' ' && line_[at_] != '\t') {
                if (out.text.size() < kTokenLimit) out.text.push_back(line_[at_]);
                ++at_;
            }
        }
        return true;
    }

private:
    // The next line that is not a comment, trailing CR, LF, blanks and tabs
    // removed.
    bool read_line() {
        for (;;) {
            line_.clear();
            at_ = 0;
            int c;
            bool any = false;
            while ((c = std::fgetc(file_)) != EOF) {
                any = true;
                if (c == '\n') break;
                if (line_.size() < kLineLimit) line_.push_back(static_cast<char>(c));
            }
            // Tells the end of the file from an empty line, and still lets a last line without a
            // newline through.
            if (!any) return false;
            ++number_;
            while (!line_.empty() && std::strchr("\r\n \t", line_.back())) line_.pop_back();
            size_t first = line_.find_first_not_of(" \t");
            // A single slash is enough to make a comment, so a value beginning with one has to be
            // quoted if it opens a line. Skipped lines are still counted in number_, which keeps
            // reported positions true to the file.
            if (first == std::string::npos || line_[first] == '#' || line_[first] == '/') continue;
            return true;
        }
    }

    FILE* file_;
    std::string line_;
    size_t at_ = 0;
    int number_ = 0;
};

// The order has to match kWords, because word_of() casts the table index; W_NONE has no entry
// there. The indexes of kKinds and kComparisons are likewise stored directly as the statement's
// kind and comparison.
enum word {
    W_IF, W_IFNOT, W_AND, W_ANDNOT, W_WEIGHT, W_OR, W_ORNOT, W_TAG, W_OB, W_NONE,
};
const char* const kWords[] = {"IF", "IFNOT", "AND", "ANDNOT", "WEIGHT", "OR", "ORNOT", "TAG", "OB"};
const char* const kKinds[] = {"HEADER", "BODY", "EXISTS", "SENDER", "RECIPIENT", "SUBJECT", "TEST", "CONTENT"};
const char* const kComparisons[] = {"CONTAINS", "MATCHES", "HAS", "HASALL"};

template <size_t N>
int index_in(const char* const (&table)[N], const std::string& text) {
    for (size_t i = 0; i < N; ++i)
        if (compare_text_nocase(text.c_str(), table[i]) == 0) return static_cast<int>(i);
    return -1;
}

word word_of(const std::string& text) {
    int i = index_in(kWords, text);
    return i < 0 ? W_NONE : static_cast<word>(i);
}

bool is_connector(word w) { return w == W_IF || w == W_IFNOT || w == W_AND || w == W_ANDNOT || w == W_OR || w == W_ORNOT; }

char* owned(const std::string& text) { return tracked_strdup(text.c_str(), ALLOC_CC_TEXT); }

// Does not clear the pointers, so the statement has to be reset or removed right afterwards.
void free_texts(cc_statement* s) {
    tracked_free(s->header);
    tracked_free(s->value);
    tracked_free(s->tag);
}

// A statement passes from kind through header_name, comparison and value, as far as its kind needs
// them, to complete. The weight and tag states take one token and return to complete; skipping
// lasts from an error to the next rule.
enum class state { start, kind, header_name, comparison, value, complete, weight, tag, skipping };

class parser {
public:
    parser(cc_definition* d, std::vector<cc_parse_problem>* problems) : d_(d), problems_(problems) {}

    void feed(const token& t) {
        last_line_ = t.line;
        last_column_ = t.column;
        switch (state_) {
        case state::skipping: {
            word w = word_of(t.text);
            // AND does not end the skipping, although it may open the first rule of a file: here
            // it would belong to the rule that was dropped.
            if (w == W_IF || w == W_IFNOT) begin(w, true);
            return;
        }
        case state::start: {
            word w = word_of(t.text);
            if (w == W_IF || w == W_IFNOT || w == W_AND) return begin(w, true);
            return fail(t, (w == W_ANDNOT || w == W_OR || w == W_ORNOT) ? CC_ERR_NO_STATEMENT : CC_ERR_START);
        }
        case state::kind: {
            int k = index_in(kKinds, t.text);
            if (k < 0) return fail(t, CC_ERR_TEST_KIND);
            current_.kind = static_cast<int16_t>(k);
            state_ = (k == CC_HEADER || k == CC_EXISTS) ? state::header_name
                     : k == CC_TEST                    ? state::value
                                                       : state::comparison;
            return;
        }
        case state::header_name:
            current_.header = owned(t.text);
            state_ = current_.kind == CC_EXISTS ? state::complete : state::comparison;
            return;
        case state::comparison: {
            int c = index_in(kComparisons, t.text);
            if (c < 0) return fail(t, CC_ERR_COMPARISON);
            current_.comparison = static_cast<int16_t>(c);
            state_ = state::value;
            return;
        }
        case state::value:
            // Any token is taken as the value, even a keyword: in "IF BODY CONTAINS OR" the value
            // is "OR".
            current_.value = owned(t.text);
            state_ = state::complete;
            return;
        case state::weight:
            // A token that does not start with a number gives weight 0, and a repeated WEIGHT
            // replaces the earlier one.
            current_.weight = static_cast<int32_t>(std::strtol(t.text.c_str(), nullptr, 10));
            state_ = state::complete;
            return;
        case state::tag:
            tracked_free(current_.tag);
            current_.tag = owned(t.text);
            state_ = state::complete;
            return;
        case state::complete: {
            word w = word_of(t.text);
            if (w == W_WEIGHT) {
                state_ = state::weight;
            } else if (w == W_TAG) {
                state_ = state::tag;
            } else if (is_connector(w)) {
                // Appending has to come first: begin() clears current_ and, for IF or IFNOT, takes
                // the list's count as the start of the new rule.
                append_current();
                begin(w, false);
            } else if (w == W_OB || starts_with_nocase(t.text.c_str(), "OB")) {
                if (current_.comparison == CC_CONTAINS || current_.comparison == CC_HAS ||
                    current_.comparison == CC_HASALL) {
                    // The tolerant form lies 4 above the plain one, so HASALL at table index 3
                    // becomes 7. The check above also keeps a second OB from adding 4 again; after
                    // MATCHES the word is accepted without effect.
                    current_.comparison = static_cast<int16_t>(current_.comparison + 4);
                }
            } else {
                fail(t, CC_ERR_UNEXPECTED);
            }
            return;
        }
        }
    }

    // The end of the file: 1 when it ended after a complete statement (or
    // held none) and nothing went wrong.
    int finish() {
        // Ending in the start state means there were no tokens, which is no error; ending in
        // skipping means the error is already recorded. Any other state, such as a WEIGHT without
        // its number, drops the last rule.
        if (state_ == state::complete) {
            append_current();
        } else if (state_ != state::start && state_ != state::skipping) {
            token end{"", last_line_, last_column_};
            fail(end, CC_ERR_UNFINISHED);
        }
        if (d_->rules.statements.count) {
            cc_statement marker{};
            marker.connector = CC_RULE_START;
            dlist_append(&d_->rules.statements, &marker, ALLOC_CC_STATEMENT);
        }
        return first_error_ ? 0 : 1;
    }

private:
    void begin(word w, bool rule_start) {
        if (rule_start || w == W_IF || w == W_IFNOT) rule_begins_at_ = d_->rules.statements.count;
        current_ = cc_statement{};
        current_.negated = (w == W_IFNOT || w == W_ANDNOT || w == W_ORNOT) ? 1 : 0;
        current_.connector = (w == W_IF || w == W_IFNOT || (rule_start && w == W_AND)) ? CC_RULE_START
                             : (w == W_AND || w == W_ANDNOT)                          ? CC_AND
                                                                                      : CC_OR;
        state_ = state::kind;
    }

    void append_current() {
        // Once appended, the texts belong to the list's copy, so current_ is reset without freeing
        // them; they are freed here only if the append failed.
        if (!dlist_append(&d_->rules.statements, &current_, ALLOC_CC_STATEMENT)) free_texts(&current_);
        current_ = cc_statement{};
    }

    // The rule in progress is left out whole: a rule missing one of its
    // statements would score what its author never wrote.
    void fail(const token& t, int code) {
        free_texts(&current_);
        current_ = cc_statement{};
        list_header& list = d_->rules.statements;
        // Takes back the statements of this rule that were already appended. With rule_begins_at_
        // at 4 and a count of 6, the last two go and the earlier rules stay.
        while (list.count > rule_begins_at_) {
            list_node* last = list.last;
            free_texts(static_cast<cc_statement*>(dlist_element(&list, last)));
            dlist_remove(&list, last);
        }
        if (problems_) problems_->push_back({t.line, t.column, code});
        // The definition keeps the first error only, while problems receives each one.
        if (!first_error_) {
            first_error_ = code;
            d_->error_line = t.line;
            d_->error_code = code;
        }
        state_ = state::skipping;
        // The offending token may itself open the next rule, as the second IF in "IF BODY IF
        // SUBJECT" does. This has to follow the change to skipping, because begin() sets the state
        // anew.
        word w = word_of(t.text);
        if ((w == W_IF || w == W_IFNOT) && code != CC_ERR_UNFINISHED) begin(w, true);
    }

    cc_definition* d_;
    std::vector<cc_parse_problem>* problems_;
    cc_statement current_{};
    state state_ = state::start;
    int rule_begins_at_ = 0;
    int first_error_ = 0;
    int last_line_ = 0;
    int last_column_ = 0;
};

}  // namespace

const char* cc_parse_error_text(int code) {
    switch (code) {
    case CC_ERR_START: return "a rule must begin with IF, IFNOT or AND";
    case CC_ERR_UNEXPECTED: return "unexpected word after a complete statement";
    case 3: return "syntax error";
    case CC_ERR_NO_STATEMENT: return "ANDNOT, OR or ORNOT without a statement before it";
    case CC_ERR_TEST_KIND: return "unknown test kind";
    case CC_ERR_COMPARISON: return "unknown comparison";
    case CC_ERR_UNFINISHED: return "the file ends inside a statement";
    default: return "no error";
    }
}

int free_cc_rule_set(cc_definition* definition) {
    list_header& list = definition->rules.statements;
    // The texts are separate allocations that the list does not know of, so they are freed while
    // its nodes can still be walked.
    for (list_node* n = list.first; n; n = n->next) free_texts(static_cast<cc_statement*>(dlist_element(&list, n)));
    if (list.element_size) dlist_clear(&list);
    release_cc_matcher(definition->rules.compiled);
    definition->rules.compiled = nullptr;
    return 1;
}

// The old rule set is gone even if the new file cannot be opened; that case returns 0 with
// error_code left at 0. After a parse error the result is also 0, but the rules that were read
// correctly are loaded and compiled.
int load_cc_rule_file(const char* path, cc_definition* definition, std::vector<cc_parse_problem>* problems) {
    free_cc_rule_set(definition);
    dlist_init(&definition->rules.statements, sizeof(cc_statement), LIST_COPY_INLINE, 0);
    definition->error_line = 0;
    definition->error_code = 0;
    FILE* file = path && *path ? std::fopen(path, "rb") : nullptr;
    if (!file) return 0;
    tokenizer tokens(file);
    parser p(definition, problems);
    token t;
    while (tokens.next(t)) p.feed(t);
    std::fclose(file);
    int result = p.finish();
    // Compiling comes last because the matcher needs the list to stay unchanged from then on. With
    // no statement left it yields null, and evaluation then returns 0.
    definition->rules.compiled = build_cc_matcher(&definition->rules.statements);
    return result;
}
