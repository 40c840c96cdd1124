// The content-control rule language: a rule file of weighted statements,
// parsed into a rule set and evaluated over a message into a weight.
//
//   IF SUBJECT CONTAINS offer WEIGHT 20 TAG "offer in the subject"
//   IF BODY HAS cheap,pills OB WEIGHT 10 AND SENDER CONTAINS example WEIGHT 5
//   IFNOT EXISTS X-Mailer WEIGHT 3
//
// A rule is an IF or IFNOT statement with the AND/ANDNOT and OR/ORNOT
// statements after it; a rule that holds adds the weights of all its
// statements.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mailcore/store/content_control/cc_definition.h"

enum cc_test_kind : int16_t {
    CC_HEADER = 0,
    CC_BODY = 1,
    CC_EXISTS = 2,
    CC_SENDER = 3,
    CC_RECIPIENT = 4,
    CC_SUBJECT = 5,
    CC_TEST = 6,
    CC_CONTENT = 7,
};

enum cc_connector : int16_t { CC_RULE_START = 0, CC_AND = 1, CC_OR = 2 };

enum cc_comparison : int16_t {
    CC_CONTAINS = 0,
    CC_MATCHES = 1,
    CC_HAS = 2,
    CC_HASALL = 3,
    CC_CONTAINS_OB = 4,
    CC_HAS_OB = 6,
    CC_HASALL_OB = 7,
};

struct cc_statement {
    int16_t kind;
    int16_t negated;
    int16_t connector;
    int16_t comparison;
    int32_t weight;
    char* header;  // owned, or null
    char* value;   // owned, or null (the end marker)
    char* tag;     // owned, or null
    int32_t count;
    uint32_t word_bits;
    int16_t matched;
};

// Parse error codes.
enum cc_parse_error : int32_t {
    CC_ERR_NONE = 0,
    CC_ERR_START = 1,          // a rule must begin with IF, IFNOT or AND
    CC_ERR_UNEXPECTED = 2,     // a word that no statement takes here
    CC_ERR_NO_STATEMENT = 4,   // ANDNOT, OR or ORNOT with no statement before it
    CC_ERR_TEST_KIND = 5,      // unknown test kind
    CC_ERR_COMPARISON = 6,     // unknown comparison
    CC_ERR_UNFINISHED = 8,     // the file ends inside a statement
};

struct cc_parse_problem {
    int line;
    int column;
    int code;
};

// Parses the rule file into the definition's rule set (freeing the old one).
// A rule with an error is left out and parsing goes on at the next IF or
// IFNOT, so one mistake costs only its own rule. The definition's error
// line and code are those of the first error; every problem is appended to
// problems (may be null). 1 when the file parsed without error, 0 otherwise
// (also when it cannot be opened).
int load_cc_rule_file(const char* path, cc_definition* definition,
                      std::vector<cc_parse_problem>* problems = nullptr);
// The text of an error code.
const char* cc_parse_error_text(int code);

// Frees every statement's texts and empties the rule set. 1.
int free_cc_rule_set(cc_definition* definition);

// Evaluation flags.
enum cc_evaluate_flags : int {
    CC_EVAL_HEADER = 0x01,
    CC_EVAL_BODY = 0x02,
    CC_EVAL_LISTS = 0x04,
    CC_EVAL_KEEP = 0x80,       // keep the results of earlier calls (several streams of one message)
    CC_EVAL_NO_HEADER = 0x100, // the stream has no header to skip
};

// The weight of the message in the stream (opened binary, at its start) for
// the definition. envelope_sender (may be null) is what the white list is
// matched against; the black list also sees the header's senders.
int evaluate_cc_rules(FILE* stream, cc_definition* definition, int flags, const char* envelope_sender);
// The same over a text in memory (a decoded part).
int evaluate_cc_text(const std::string& text, cc_definition* definition, int flags, const char* envelope_sender);

// The diagnostic header line: the name, ":" and every matched statement.
// Null only when memory runs out; the caller frees it with tracked_free.
char* build_cc_diagnostic(const cc_definition* definition, const char* header_name);

// Copies an HTML text with its markup reduced to what the rules should see.
// 1, or 0 when a file cannot be opened.
int strip_html_for_scan(const char* output_path, const char* input_path, int32_t* comment_count,
                        uint32_t* findings);
// The same from a text to a text.
void strip_html_text(const std::string& html, std::string& text, int32_t* comment_count, uint32_t* findings);

// 1 when the address list file lists the address (a line with "*" is a
// pattern; any other is compared as a bare address without regard to case).
// A file that cannot be opened lists nothing.
int cc_address_listed(const char* list_path, const char* address);
