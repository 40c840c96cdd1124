// Comparing writer output with the committed golden files in data/. With
// VANTORA_UPDATE_GOLDEN set in the environment the goldens are rewritten
// from the output instead (review the diff before committing it).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace configtest {

inline std::string data_file(const std::string& name) { return testsupport::data_path(name); }

inline void expect_golden(const std::string& name, const std::string& actual) {
    const std::string path = data_file(name);
    if (GetEnvironmentVariableA("VANTORA_UPDATE_GOLDEN", nullptr, 0) > 0) {
        ASSERT_TRUE(testsupport::write_file(path, actual)) << path;
        return;
    }
    EXPECT_EQ(testsupport::read_file(path), actual) << "differs from golden file " << name;
}

}  // namespace configtest
