// The MIME tests read the shipped TOLVANE.DAT and WZF-LMTT.RSC, which the
// build writes beside the test program, and start each case with no
// charset table cached.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

std::string program_folder();
std::string md5_of(const std::string& bytes);

class MimeTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A message file in the scratch folder.
    std::string make(const std::string& name, const std::string& bytes);

    testsupport::ScratchDir dir{"mime"};
};
