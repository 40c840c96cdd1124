// Matching the statements of a rule set against texts. Header values are
// few and short and are compared statement by statement. Body texts meet
// every BODY and CONTENT statement at once: the literal words of the whole
// rule set are found in one pass over the text (one automaton for the plain
// comparisons, one over the text as the obfuscation-tolerant forms read
// it), and only the places found are checked against the exact rule; what
// cannot be put that way (patterns) is matched on its own. So the cost of a
// text grows with its length, not with its length times the number of
// rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/content_control/cc_rules.h"

struct cc_compiled_rules;

// Prepares the statements (the list must stay unchanged while the result
// lives); null for an empty list.
cc_compiled_rules* build_cc_matcher(list_header* statements);
void release_cc_matcher(cc_compiled_rules* compiled);

// The statements in file order (end marker included).
const std::vector<cc_statement*>& cc_statements(const cc_compiled_rules* compiled);

// Whether the text passes the statement's comparison. For HASALL forms the
// words found are added to *word_bits and the result tells whether all
// words are found now.
bool cc_compare(const cc_compiled_rules* compiled, int index, const char* text, uint32_t* word_bits);

// One body text against every BODY and CONTENT statement (and the GARBAGE
// tests): counts and word bits grow as the rule language says. Statements
// already decided for this message are passed over.
void cc_match_body_text(cc_compiled_rules* compiled, const char* text);

// Whether every word of a HASALL form has been found in this message.
bool cc_all_words_found(const cc_compiled_rules* compiled, int index);

// True when no body text can change the outcome any more.
bool cc_body_decided(const cc_compiled_rules* compiled);

// The exact comparisons, for tests that hold the fast road against them.
bool cc_has_word_exact(const char* text, const std::string& word, bool obfuscated);
std::string cc_obfuscation_pattern(const std::string& word);
