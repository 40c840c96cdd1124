// Rule files, definitions and messages written into a scratch folder.
#pragma once

#include <string>
#include <vector>

#include "mailcore/store/content_control/cc_rules.h"
#include "tests/support/test_support.h"

namespace cctest {

// A definition that owns its rule set for the length of a test.
struct definition {
    cc_definition d{};
    definition();
    ~definition();
    definition(const definition&) = delete;
    definition& operator=(const definition&) = delete;
};

struct scored {
    int weight;
    std::string diagnostic;
};

// Scores the message against the rules (all tests: header, body, lists).
scored score(const std::string& rules, const std::string& message, const char* envelope = "someone@far.example",
             int line_by_line = 0, int max_size = 0);

}  // namespace cctest
