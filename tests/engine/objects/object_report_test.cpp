// The report of definitions and live objects.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_types.h"
#include "tests/support/test_support.h"

namespace {

// Has oif_report write a short and a full report and checks the text that comes back. lines_of
// cuts it into lines, which the other helpers search for an exact line or a leading number. The
// two counts in the short report predict the length of the full one, so no definition or object
// may come or go between the two calls.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const auto& line : lines) {
        if (line == wanted) return true;
    }
    return false;
}

// std::stoi skips leading blanks and stops after the digits, so "  12 active" gives 12. A line
// without a number throws.
int leading_number(const std::string& line) { return std::stoi(line); }

TEST(ObjectReport, ListsDefinitionsAndLiveObjectsOnRequest) {
    register_sample_types();
    testsupport::ScratchDir dir("oifreport");
    oif_handle live = new_book("still here");

    ASSERT_EQ(oif_report(dir.file("short.txt").c_str(), 0), OIF_OK);
    auto brief = lines_of(testsupport::read_file(dir.file("short.txt")));
    ASSERT_EQ(brief.size(), 5u);
    EXPECT_EQ(brief[0].rfind("Object Interface Report at ", 0), 0u);
    EXPECT_NE(brief[1].find(" active object definitions."), std::string::npos);
    EXPECT_NE(brief[2].find(" unfreed object instances."), std::string::npos);
    const int definitions = leading_number(brief[1]);
    const int instances = leading_number(brief[2]);
    // Only lower bounds, as other tests in the same process may have registered or made more.
    EXPECT_GE(definitions, 8);
    EXPECT_GE(instances, 1);
    EXPECT_NE(brief[3].find("Object definition table occupies "), std::string::npos);
    EXPECT_NE(brief[4].find("Object instance table occupies "), std::string::npos);

    ASSERT_EQ(oif_report(dir.file("full.txt").c_str(), 3), OIF_OK);
    auto full = lines_of(testsupport::read_file(dir.file("full.txt")));
    EXPECT_TRUE(has_line(full, "   0: Name='_global', Types='_CONTAINER,GLOBAL'"));
    EXPECT_TRUE(has_line(full, "   3: Name='_FILE', Types='_FILE,_IO'"));
    char object_line[80];
    // The object is listed under its table index, the lower 22 bits, followed by the whole handle
    // in hex.
    std::snprintf(object_line, sizeof object_line, "   %u: Object %lX, name='Book'", live & 0x3FFFFF,
                  static_cast<unsigned long>(live));
    EXPECT_TRUE(has_line(full, object_line)) << object_line;
    // One line per definition and per object, each list closed by an empty line.
    EXPECT_EQ(full.size(), 5u + definitions + 1 + instances + 1);
    oif_dispose_handle(live);

    EXPECT_EQ(oif_report(dir.file("no\\such\\folder\\r.txt").c_str(), 0), OIF_REPORT_NOT_CREATED);
}

}  // namespace
