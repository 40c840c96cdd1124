/*
 * Scores one message from plain strings: the rules and the message go into scratch files, the
 * rules load into a definition, and the evaluation gives a weight and a diagnostic text. The
 * definition frees its rule set when it goes out of scope.
 */
#include "tests/store/content_control/cc_fixture.h"

#include <cstdio>

#include "mailcore/engine/memory/tracked_alloc.h"

namespace cctest {

definition::definition() { d.flags = CC_ENABLED; }
definition::~definition() { free_cc_rule_set(&d); }

scored score(const std::string& rules, const std::string& message, const char* envelope, int line_by_line,
             int max_size) {
    testsupport::ScratchDir dir("ccs");
    testsupport::write_file(dir.file("rules.txt"), rules);
    testsupport::write_file(dir.file("message.txt"), message);
    definition def;
    def.d.lbl_size = line_by_line;
    def.d.max_size = max_size;
    std::snprintf(def.d.rule_file, sizeof def.d.rule_file, "%s", dir.file("rules.txt").c_str());
    load_cc_rule_file(def.d.rule_file, &def.d);
    FILE* file = std::fopen(dir.file("message.txt").c_str(), "rb");
    scored result{0, ""};
    if (!file) return result;
    result.weight = evaluate_cc_rules(file, &def.d, CC_EVAL_HEADER | CC_EVAL_BODY | CC_EVAL_LISTS, envelope);
    std::fclose(file);
    // The text is ours to release, so it is copied into the result first.
    if (char* text = build_cc_diagnostic(&def.d, "X-CC-Diagnostic")) {
        result.diagnostic = text;
        tracked_free(text);
    }
    return result;
}

}  // namespace cctest
