// Evaluating a definition's rule set over one message stream.
#include <cstring>
#include <string>

#include "common/text/case_fold.h"
#include "mailcore/store/content_control/cc_matcher.h"
#include "mailcore/store/content_control/cc_rules.h"
#include "mailcore/store/content_control/cc_stream.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/mime/encoded_words.h"

namespace {

// Scores one message against a definition's compiled rules and returns the summed weight. The
// statements themselves carry the state: the header and body passes raise their counts and word
// bits, and a final step folds these into a verdict per rule. Order matters: a list hit ends the
// run early, the header has to be consumed before the body is read from the same stream, and
// HASALL verdicts wait until all reading is done.
constexpr size_t kHeaderLineLimit = 8191;
constexpr size_t kSubjectLimit = 1000;
constexpr size_t kWholeLineLimit = 8191;
constexpr size_t kPairLineLimit = 1022;
constexpr size_t kPreviousLimit = 256;
constexpr size_t kPairLimit = 512;
constexpr int32_t kDefaultLineByLine = 16384;

// The header's lines, continuation lines joined; stops after the empty line.
class header_reader {
public:
    explicit header_reader(cc_stream& stream) : stream_(stream) {}

    // A line is complete once the next piece does not begin with a blank or tab, so that piece
    // waits in pending_ for the next call. Whoever goes on to the body has to call until false; by
    // then the empty line is consumed and the body comes next.
    bool next(std::string& line) {
        if (done_) return false;
        if (!have_pending_ && !stream_.read_piece(pending_, kHeaderLineLimit, nullptr)) {
            done_ = true;
            return false;
        }
        have_pending_ = false;
        if (pending_.empty()) {
            done_ = true;
            return false;
        }
        line = pending_;
        for (;;) {
            if (!stream_.read_piece(pending_, kHeaderLineLimit, nullptr)) {
                done_ = true;
                break;
            }
            if (pending_.empty() || (pending_[0] != ' ' && pending_[0] != '\t')) {
                have_pending_ = true;
                break;
            }
            // Continuations past the limit are read but dropped, so the stream stays in step while
            // the line stays bounded.
            if (line.size() < kHeaderLineLimit) line += pending_;
        }
        if (line.size() > kHeaderLineLimit) line.resize(kHeaderLineLimit);
        return true;
    }

    // Reads up to the end of the header.
    void skip() {
        std::string ignored;
        while (next(ignored)) {
        }
    }

private:
    cc_stream& stream_;
    std::string pending_;
    bool have_pending_ = false;
    bool done_ = false;
};

// Gives false for a line without a colon. "Subject : hi" yields "Subject" and "hi"; nothing after
// the colon yields an empty value.
bool split(const std::string& line, std::string& name, std::string& value) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    size_t start = line.find_first_not_of(" \t", colon + 1);
    value = start == std::string::npos ? "" : line.substr(start);
    return true;
}

bool named(const std::string& name, const char* wanted) { return compare_text_nocase(name.c_str(), wanted) == 0; }

bool named_any(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (named(name, n)) return true;
    return false;
}

std::string bare(const std::string& value) {
    char address[512];
    if (!extract_address(address, value.c_str(), sizeof address)) return "";
    return address;
}

bool is_has_all(int16_t c) { return c == CC_HASALL || c == CC_HASALL_OB; }

void header_pass(cc_definition* d, cc_compiled_rules* c, cc_stream& stream) {
    const std::vector<cc_statement*>& statements = cc_statements(c);
    header_reader header(stream);
    std::string line, name, value, subject;
    bool subject_ready = false;
    while (header.next(line)) {
        if (!split(line, name, value)) continue;
        bool sender = named_any(name, {"FROM", "REPLY-TO", "SENDER", "RESENT-FROM"});
        bool recipient = named_any(name, {"TO", "CC", "BCC", "RESENT-TO"});
        bool is_subject = named(name, "SUBJECT");
        subject_ready = false;
        for (size_t i = 0; i < statements.size(); ++i) {
            cc_statement* s = statements[i];
            if (!s->value && s->kind != CC_EXISTS) continue;
            switch (s->kind) {
            case CC_HEADER:
                if (s->header && named(name, s->header)) {
                    bool passed = cc_compare(c, static_cast<int>(i), value.c_str(), &s->word_bits);
                    // Negation works per line here: a negated HEADER statement counts lines of
                    // that name that fail the comparison, so it needs the header to occur at all.
                    // HASALL forms just gather word_bits and are settled in evaluate().
                    if (!is_has_all(s->comparison) && passed != (s->negated != 0)) s->count++;
                }
                break;
            case CC_EXISTS:
                if (s->header && named(name, s->header)) s->count = 1;
                break;
            case CC_SENDER:
            case CC_RECIPIENT:
                if ((s->kind == CC_SENDER ? sender : recipient) &&
                    cc_compare(c, static_cast<int>(i), value.c_str(), &s->word_bits))
                    s->count = 1;
                break;
            case CC_SUBJECT:
            case CC_CONTENT:
                if (!is_subject) break;
                if (!subject_ready) {
                    subject = value;
                    if (subject.find("=?") != std::string::npos) {
                        std::string decoded(subject.size() + 1, '\0');
                        // The buffer starts out filled with NULs, so going through c_str() drops
                        // its unused tail. Any result but 1 leaves the raw subject in place.
                        if (decode_header_text(decoded.data(), subject.c_str()) == 1) subject = decoded.c_str();
                    }
                    if (subject.size() > kSubjectLimit) subject.resize(kSubjectLimit);
                    subject_ready = true;
                }
                if (cc_compare(c, static_cast<int>(i), subject.c_str(), &s->word_bits)) s->count = 1;
                break;
            default:
                break;
            }
        }
    }
    (void)d;
    // These kinds are reversed after the last line, since any line may have set the count to 1. A
    // negated SENDER thus holds when no sender line passed, even if there was none.
    for (cc_statement* s : statements) {
        if (!s->negated) continue;
        if (s->kind == CC_EXISTS || s->kind == CC_SENDER || s->kind == CC_RECIPIENT || s->kind == CC_SUBJECT ||
            s->kind == CC_CONTENT)
            s->count = s->count ? 0 : 1;
    }
}

// Chooses between one joined text and overlapping pairs of lines. With neither size set, a
// stream_length of 16000 is within 16384 and is matched whole, while 20000 goes pair by pair. A
// max_size of 4000 under that threshold selects the joined text whatever the length, cut to 4000.
void body_pass(cc_definition* d, cc_compiled_rules* c, cc_stream& stream, long long stream_length) {
    int32_t line_by_line = d->lbl_size ? d->lbl_size : kDefaultLineByLine;
    long long limit = d->max_size > 0 ? d->max_size : stream_length;
    std::string line;
    if ((d->max_size > 0 && d->max_size < line_by_line) || line_by_line >= stream_length) {
        std::string text;
        while (static_cast<long long>(text.size()) < limit && stream.read_piece(line, kWholeLineLimit, nullptr)) {
            text += line;
            // The space keeps the last word of a line from running into the first word of the
            // next.
            if (line.empty() || line.back() != ' ') text += ' ';
        }
        if (static_cast<long long>(text.size()) > limit) text.resize(static_cast<size_t>(limit));
        cc_match_body_text(c, text.c_str());
        return;
    }
    std::string previous, pair;
    long long read = 0;
    int lines = 0;
    while (stream.read_piece(line, kPairLineLimit, &read)) {
        ++lines;
        if (lines > 1) {
            // Pairing a line with the one before it lets a phrase broken across the line end be
            // found. A previous line of 300 characters is cut to 256; with the space that makes
            // 257, leaving 255 of the 512 for the current line.
            pair.assign(previous, 0, std::min(previous.size(), kPreviousLimit));
            if (pair.empty() || pair.back() != ' ') pair += ' ';
            pair += line;
            if (pair.size() > kPairLimit) pair.resize(kPairLimit);
            cc_match_body_text(c, pair.c_str());
            // Nothing later in the body can change the weight any more.
            if (cc_body_decided(c)) return;
        }
        previous.swap(line);
        if (d->max_size > 0 && read > d->max_size) break;
    }
    // The loop matches from the second line on, so a single line has to be matched here; the swap
    // has left it in previous.
    if (lines == 1) cc_match_body_text(c, previous.c_str());
}

// The named tests of the HTML analysis.
bool html_test(const cc_definition* d, const char* value, bool* known) {
    *known = true;
    // The value is a test name with an optional argument after a space: "HTMLCOMMENTS 5" asks for
    // more than 5 comments, and without a number more than 0 is enough. The findings come from the
    // definition, so they have to be filled in before evaluation.
    const char* argument = std::strchr(value, ' ');
    std::string name(value, argument ? argument - value : std::strlen(value));
    while (argument && *argument == ' ') ++argument;
    if (named(name, "LAZYHTML")) {
        if (argument && starts_with_nocase(argument, "STRICT")) return d->html_findings & CC_HTML_REMOTE_IMAGE;
        if (argument && starts_with_nocase(argument, "TOLERANT")) return d->html_findings & CC_HTML_REMOTE_IMAGES;
    } else if (named(name, "HTMLCOMMENTS")) {
        return d->html_comments > (argument ? std::atoi(argument) : 0);
    } else if (named(name, "HASIFRAME")) {
        return d->html_findings & CC_HTML_IFRAME;
    }
    *known = false;
    // Unknown names end here, as does LAZYHTML without one of its two arguments. The caller then
    // leaves the count alone, so negation cannot turn an unknown test into a hit.
    return false;
}

// The white list is asked first and wins over the black list. *weight is set only when the result
// is true.
bool listed_sender(const cc_definition* d, cc_stream& stream, const char* envelope_sender, int* weight) {
    std::string envelope = envelope_sender ? bare(envelope_sender) : "";
    // The white list trusts only the envelope sender: header addresses are
    // whatever the sender chose to write.
    if (d->whitelist[0] && !envelope.empty() && cc_address_listed(d->whitelist, envelope.c_str())) {
        *weight = kCcWeightWhitelisted;
        return true;
    }
    if (!d->blacklist[0]) return false;
    std::string addresses[3];
    header_reader header(stream);
    std::string line, name, value;
    while (header.next(line)) {
        if (!split(line, name, value)) continue;
        if (named(name, "RETURN-PATH")) addresses[0] = bare(value);
        else if (named(name, "FROM")) addresses[1] = bare(value);
        else if (named(name, "REPLY-TO")) addresses[2] = bare(value);
    }
    stream.rewind();
    for (const std::string* a : {&envelope, &addresses[0], &addresses[1], &addresses[2]}) {
        if (!a->empty() && cc_address_listed(d->blacklist, a->c_str())) {
            *weight = kCcWeightBlacklisted;
            return true;
        }
    }
    return false;
}

// The total weight of the rules that hold; their statements are marked.
int rule_weight(const std::vector<cc_statement*>& statements) {
    // Statements are folded left to right without precedence. An AND that meets a false status
    // fails the rule for good: with A false, "A AND B OR C" fails even if C holds, but with A true
    // and B false it holds through C.
    int total = 0;
    size_t i = 0;
    while (i < statements.size()) {
        size_t end = i + 1;
        while (end < statements.size() && statements[end]->connector != CC_RULE_START) ++end;
        bool status = statements[i]->count != 0;
        bool failed = false;
        for (size_t k = i + 1; k < end && !failed; ++k) {
            bool holds = statements[k]->count != 0;
            if (statements[k]->connector == CC_OR) {
                status = status || holds;
            } else if (!status) {
                failed = true;
            } else {
                status = holds;
            }
        }
        if (!failed && status) {
            // Statements that were not met add their weight too: two joined by OR with weights 3
            // and 5 give 8 when either holds. The end marker forms a rule of its own with weight
            // 0.
            for (size_t k = i; k < end; ++k) {
                total += statements[k]->weight;
                statements[k]->matched = 1;
            }
        }
        i = end;
    }
    return total;
}

}  // namespace

namespace {

// Results are written into the definition's own statements, so one definition cannot serve two
// evaluations at the same time.
int evaluate(cc_stream& stream, cc_definition* d, int flags, const char* envelope_sender) {
    if (!(d->flags & CC_ENABLED) || !d->rules.compiled) return 0;
    cc_compiled_rules* c = d->rules.compiled;
    const std::vector<cc_statement*>& statements = cc_statements(c);
    // With CC_EVAL_KEEP the counts and word bits of earlier calls stay, so several streams can be
    // judged as one message.
    if (!(flags & CC_EVAL_KEEP)) {
        for (cc_statement* s : statements) {
            s->count = 0;
            s->word_bits = 0;
            s->matched = 0;
        }
    }
    for (cc_statement* s : statements) {
        if (s->kind != CC_TEST || !s->value || !*s->value) continue;
        bool known = false;
        bool outcome = html_test(d, s->value, &known);
        if (known && outcome != (s->negated != 0)) s->count++;
    }
    long long length = stream.length();
    if (flags & CC_EVAL_LISTS) {
        int weight = 0;
        if (listed_sender(d, stream, envelope_sender, &weight)) return weight;
    }
    stream.rewind();
    if (flags & CC_EVAL_HEADER) {
        header_pass(d, c, stream);
    } else if (!(flags & CC_EVAL_NO_HEADER)) {
        // The body pass reads from where the stream stands, so an untested header still has to be
        // read past unless the caller says there is none.
        header_reader(stream).skip();
    }
    if (flags & CC_EVAL_BODY) body_pass(d, c, stream, length);

    for (size_t i = 0; i < statements.size(); ++i) {
        cc_statement* s = statements[i];
        // The words of a HASALL form may be spread over header lines and body texts, so the
        // verdict falls here. It replaces the count the passes left and applies the negation
        // itself: one of two words found gives 0, or 1 if negated.
        if (is_has_all(s->comparison) && s->value && s->kind != CC_TEST && s->kind != CC_EXISTS)
            s->count = cc_all_words_found(c, static_cast<int>(i)) != (s->negated != 0) ? 1 : 0;
    }
    return rule_weight(statements);
}

}  // namespace

int evaluate_cc_rules(FILE* file, cc_definition* d, int flags, const char* envelope_sender) {
    cc_stream stream(file);
    return evaluate(stream, d, flags, envelope_sender);
}

int evaluate_cc_text(const std::string& text, cc_definition* d, int flags, const char* envelope_sender) {
    cc_stream stream(text);
    return evaluate(stream, d, flags, envelope_sender);
}
