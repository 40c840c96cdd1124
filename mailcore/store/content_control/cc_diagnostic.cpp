// The X-CC-Diagnostic line: every statement that made the weight.
#include <cstring>
#include <string>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/store/content_control/cc_matcher.h"
#include "mailcore/store/content_control/cc_rules.h"

namespace {

constexpr alloc_id ALLOC_CC_DIAGNOSTIC = 12604;
// Counts the characters of one line without its CR LF; see the check in build_cc_diagnostic.
constexpr size_t kLineWidth = 80;

const char* kind_name(int16_t kind) {
    switch (kind) {
    case CC_BODY: return "Body";
    case CC_SENDER: return "Sender";
    case CC_RECIPIENT: return "Recipient";
    case CC_SUBJECT: return "Subject";
    case CC_CONTENT: return "Content";
    default: return "Header";
    }
}

const char* comparison_words(int16_t comparison) {
    switch (comparison) {
    case CC_MATCHES: return "matches";
    case CC_HAS: return "has";
    case CC_HASALL: return "has all";
    case CC_CONTAINS_OB: return "contains (ob)";
    case CC_HAS_OB: return "has (ob)";
    case CC_HASALL_OB: return "has all (ob)";
    default: return "contains";
    }
}

std::string description(const cc_statement* s) {
    // A statement's tag replaces the generated wording altogether.
    if (s->tag) return s->tag;
    // Null texts become empty ones, because a std::string must not be built from a null pointer.
    const char* header = s->header ? s->header : "";
    const char* value = s->value ? s->value : "";
    if (s->kind == CC_TEST) return std::string("Test '") + value + "'";
    if (s->kind == CC_EXISTS) return std::string("Header \"") + header + "\" Exists";
    // The header kind also names its header; the others use a fixed word, as in: Subject contains
    // "offer".
    std::string text = s->kind == CC_HEADER ? std::string("Header ") + header : kind_name(s->kind);
    return text + " " + comparison_words(s->comparison) + " \"" + value + "\"";
}

}  // namespace

// Returns a tracked copy that the caller has to free. Without compiled rules it holds just the
// header name and the colon.
char* build_cc_diagnostic(const cc_definition* definition, const char* header_name) {
    std::string text = std::string(header_name ? header_name : "") + ":";
    size_t line_start = 0;
    bool first = true;
    if (definition->rules.compiled) {
        for (const cc_statement* s : cc_statements(definition->rules.compiled)) {
            if (!s->count || !s->matched) continue;
            std::string item = (s->negated ? "Not " : "") + description(s) + " (" + std::to_string(s->weight) + ")";
            if (!first) text += ',';
            // The comma is already counted, and the 1 stands for the blank before the item. With
            // 60 characters on the line an item of 19 still fits, 60 + 1 + 19 = 80, while one of
            // 20 moves to the next line. An item is not split, so a very long one exceeds the
            // width.
            if (text.size() - line_start + 1 + item.size() > kLineWidth) {
                text += "\r\n";
                line_start = text.size();
            }
            // After a break this blank opens the new line, which marks it as a continuation of the
            // same mail header.
            text += ' ';
            text += item;
            first = false;
        }
    }
    return tracked_strdup(text.c_str(), ALLOC_CC_DIAGNOSTIC);
}
