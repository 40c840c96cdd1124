// Comparing instances as a whole and by attribute.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sample_types.h"

namespace {

// Checks what oif_compare and oif_compare_str answer for pairs of books, and for layers and a
// sheet where the comparison has to be refused. Handles go into made_, put there by book_with or
// by the test itself, and TearDown disposes them after the test body. The helper compared wraps
// oif_compare and hands back the ordering and, on request, the result code, so one call can check
// both. SetUp registers the sample types first, because no instance can be made without them.
class ObjectCompare : public ::testing::Test {
protected:
    void SetUp() override { register_sample_types(); }
    void TearDown() override {
        for (oif_handle h : made_) oif_dispose_handle(h);
    }
    // The fixture owns the returned handle. A test must not dispose it, or TearDown would release
    // it a second time.
    oif_handle book_with(const char* title, uint32_t pages, int32_t rating) {
        oif_handle h = new_book(title, pages);
        oif_set_attribute_int(h, "Rating", rating);
        made_.push_back(h);
        return h;
    }
    // An empty vector passes length 0, and its data() may then be null.
    oif_handle book_with_cover(std::vector<uint8_t> cover) {
        oif_handle h = book_with("covered", 0, 0);
        oif_set_attribute(h, "Cover", cover.data(), static_cast<int32_t>(cover.size()));
        return h;
    }
    std::vector<oif_handle> made_;
};

int32_t compared(oif_handle a, oif_handle b, const char* name, int32_t* result = nullptr) {
    // 99 is no ordering a test expects, so a call that leaves out untouched cannot pass for
    // "equal". Callers that provoke an error look at the result code alone.
    int32_t out = 99;
    int32_t r = oif_compare(a, b, name, &out);
    if (result) *result = r;
    return out;
}

TEST_F(ObjectCompare, NumbersOrderAsTheirTypeSays) {
    // The last row tells the two types apart: 0xFFFFFFFF is 4294967295 as Pages and lies above 1,
    // but the cast for Rating makes it -1, which lies below 1.
    struct {
        uint32_t a, b;
        int32_t as_unsigned, as_signed;
    } cases[] = {
        {5, 7, -1, -1},
        {7, 5, 1, 1},
        {7, 7, 0, 0},
        {0xFFFFFFFF, 1, 1, -1},
    };
    for (const auto& c : cases) {
        oif_handle a = book_with("a", c.a, static_cast<int32_t>(c.a));
        oif_handle b = book_with("b", c.b, static_cast<int32_t>(c.b));
        int32_t result = 0;
        EXPECT_EQ(compared(a, b, "Pages", &result), c.as_unsigned) << c.a << " vs " << c.b;
        EXPECT_EQ(result, OIF_OK);
        EXPECT_EQ(compared(a, b, "Rating"), c.as_signed) << c.a << " vs " << c.b;
    }
}

TEST_F(ObjectCompare, TextsCompareWithoutRegardToCase) {
    // In plain byte order "B" (66) comes before "a" (97), so -1 is only right when case is
    // ignored.
    EXPECT_EQ(compared(book_with("apple", 0, 0), book_with("Banana", 0, 0), "Title"), -1);
    EXPECT_EQ(compared(book_with("ABC", 0, 0), book_with("abc", 0, 0), "Title"), 0);
    EXPECT_EQ(compared(book_with("b", 0, 0), book_with("A", 0, 0), "Title"), 1);
}

TEST_F(ObjectCompare, BinaryValuesCompareOverTheShorterThenByLength) {
    struct {
        std::vector<uint8_t> a, b;
        int sign;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3, 4}, -1},  // a prefix orders first, nothing beyond it is read
        {{1, 2, 3, 4}, {1, 2, 3}, 1},
        {{1, 2, 4}, {1, 2, 3, 4}, 1},
        {{9, 9}, {9, 9}, 0},
        {{}, {0}, -1},
    };
    for (const auto& c : cases) {
        int32_t result = 0;
        int32_t out = compared(book_with_cover(c.a), book_with_cover(c.b), "Cover", &result);
        EXPECT_EQ(result, OIF_OK);
        // Only the sign counts here: an answer of 5 becomes 1 - 0 = 1, and -5 becomes 0 - 1 = -1.
        EXPECT_EQ((out > 0) - (out < 0), c.sign) << c.a.size() << " vs " << c.b.size();
    }
}

TEST_F(ObjectCompare, WithoutAnAttributeTheDefinitionDecides) {
    oif_handle a = book_with("Alpha", 0, 0);
    oif_handle b = book_with("Beta", 0, 0);
    int32_t result = 0;
    EXPECT_EQ(compared(a, b, nullptr, &result), -1);
    EXPECT_EQ(result, OIF_OK);
    EXPECT_EQ(compared(b, a, "", &result), 1);

    // The layers receive this pointer as their data and are disposed in TearDown, after the test
    // body has returned, so the array has to be static.
    static char tag[] = "t";
    oif_handle layer = 0, other = 0;
    ASSERT_EQ(oif_new("Layer", tag, &layer, 0), OIF_OK);
    ASSERT_EQ(oif_new("Layer", tag, &other, 0), OIF_OK);
    made_.push_back(layer);
    made_.push_back(other);
    EXPECT_EQ(compared(a, layer, nullptr, &result), 0);  // different definitions
    EXPECT_EQ(result, OIF_OK);
    compared(layer, other, nullptr, &result);
    EXPECT_EQ(result, OIF_NOT_IMPLEMENTED);  // no compare method
    compared(layer, other, "Who", &result);
    EXPECT_EQ(result, OIF_NO_ATTRIBUTE);  // no attribute information to go by
    compared(a, b, "Nothing", &result);
    EXPECT_EQ(result, OIF_NO_ATTRIBUTE);
    EXPECT_EQ(oif_compare(a, b, "Title", nullptr), OIF_BAD_ARGUMENT);
    EXPECT_EQ(oif_compare(a, 0, "Title", &result), OIF_INVALID_HANDLE);
}

TEST_F(ObjectCompare, AttributesOfDifferentTypesAreNotCompared) {
    oif_definition sheet = definition_record("Sheet", "S");
    // Reports text for whatever name is asked, so "Pages" has one type on the book and another on
    // the sheet.
    sheet.get_attribute_info = [](oif_handle, void*, const char*, oif_attribute_info* out) -> int32_t {
        out->type = OIF_TYPE_TEXT;
        out->current_size = 2;
        return OIF_OK;
    };
    oif_handle s = 0;
    ASSERT_EQ(oif_make_handle(oif_register(&sheet), nullptr, &s), OIF_OK);
    made_.push_back(s);
    int32_t result = 0;
    compared(book_with("b", 1, 1), s, "Pages", &result);
    EXPECT_EQ(result, OIF_TYPE_MISMATCH);
}

TEST_F(ObjectCompare, TextComparisonFlagsSelectCaseAndSymbolHandling) {
    // Flags 0 ignore case. With 1 case counts, and lower case comes first, the reverse of byte
    // order. With 2 the hyphen is skipped, so "a-b" equals "ab".
    struct {
        const char *a, *b;
        uint32_t flags;
        int32_t expected;
    } cases[] = {
        {"abc", "ABC", 0, 0},
        {"abc", "ABC", 1, -1},
        {"a-b", "ab", 2, 0},
        {"zeta", "Alpha", 0, 1},
    };
    for (const auto& c : cases) {
        int32_t out = 99;
        EXPECT_EQ(oif_compare_str(book_with(c.a, 0, 0), book_with(c.b, 0, 0), "Title", c.flags, &out), OIF_OK);
        EXPECT_EQ(out, c.expected) << c.a << " " << c.b << " flags " << c.flags;
    }
    int32_t out = 0;
    oif_handle a = book_with("x", 0, 0);
    // Unlike oif_compare, which leaves a null name to the definition, the text comparison needs an
    // attribute name.
    EXPECT_EQ(oif_compare_str(a, a, nullptr, 0, &out), OIF_BAD_ARGUMENT);
    EXPECT_EQ(oif_compare_str(a, a, "Missing", 0, &out), OIF_NO_ATTRIBUTE);
}

}  // namespace
