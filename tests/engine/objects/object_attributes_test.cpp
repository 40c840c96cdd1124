// Attributes, methods and the dispatch over stacked definitions.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "sample_types.h"

namespace {

// Only the sample types are shared; each test makes and disposes its own instances.
class ObjectAttributes : public ::testing::Test {
protected:
    void SetUp() override { register_sample_types(); }
};

TEST_F(ObjectAttributes, ValuesWrittenAreReadBackInEveryForm) {
    oif_handle h = new_book("Moby Dick");
    EXPECT_EQ(text_attribute(h, "Title"), "Moby Dick");
    EXPECT_EQ(oif_set_attribute_str(h, "title", "Emma"), OIF_OK);
    EXPECT_EQ(text_attribute(h, "TITLE"), "Emma");
    EXPECT_EQ(oif_set_attribute_int(h, "Pages", 474), OIF_OK);
    EXPECT_EQ(oif_get_attribute_int(h, "Pages"), 474);
    // The integer form has no room for an error, so a missing attribute looks the same as a stored
    // 0. Use oif_get_attribute where the difference matters.
    EXPECT_EQ(oif_get_attribute_int(h, "NoSuch"), 0);
    EXPECT_EQ(oif_set_attribute_int(h, "NoSuch", 1), OIF_REFUSED);

    uint32_t turned = 0, by = 6;
    // "Turn" adds its input to the page count and returns the sum: 474 + 6 = 480.
    EXPECT_EQ(oif_do_method(h, "Turn", &by, 4, &turned, 4), OIF_OK);
    EXPECT_EQ(turned, 480u);
    EXPECT_EQ(oif_do_method(h, "Burn", nullptr, 0, nullptr, 0), OIF_NO_METHOD);

    // A value that is not found leaves a cleared output behind.
    uint32_t stale = 0xAAAAAAAA;
    // The output was filled with a non-zero pattern beforehand, so a 0 afterwards can only come
    // from the failed call.
    EXPECT_EQ(oif_get_attribute(h, "Missing", &stale, 4), OIF_NO_ATTRIBUTE);
    EXPECT_EQ(stale, 0u);
    oif_dispose_handle(h);
}

TEST_F(ObjectAttributes, QualifiedNamesReachTheMethodWithoutTheirTypePart) {
    oif_handle h = new_book("Qualified");
    EXPECT_EQ(text_attribute(h, "Book::Title"), "Qualified");
    // The part before the two colons is cut off without being compared with the object's type, so
    // any word there reaches "Pages".
    EXPECT_EQ(oif_set_attribute_int(h, "anything::Pages", 3), OIF_OK);
    EXPECT_EQ(oif_get_attribute_int(h, "Pages"), 3);
    EXPECT_EQ(text_attribute(h, "Book:Title"), "<-9>");  // one colon is part of the name
    oif_dispose_handle(h);

    oif_definition layer_like = definition_record("RawLayer", "RAW");
    // This flag turns the cutting off. The method below copies the name it was given into the
    // output, which lets the test see that "Type::Name" arrived whole.
    layer_like.flags = OIF_DEF_RAW_NAMES;
    layer_like.get_attribute = [](oif_handle, void*, const char* name, void* out, int32_t size) -> int32_t {
        std::strncpy(static_cast<char*>(out), name, size);
        return OIF_OK;
    };
    int32_t index = oif_register(&layer_like);
    ASSERT_GE(index, 0);
    oif_handle r = 0;
    ASSERT_EQ(oif_make_handle(index, nullptr, &r), OIF_OK);
    EXPECT_EQ(text_attribute(r, "Type::Name"), "Type::Name");
    oif_dispose_handle(r);
}

TEST_F(ObjectAttributes, InterfaceAnswersNameTypeAndContainerItself) {
    oif_handle h = new_book("Self");
    EXPECT_EQ(text_attribute(h, "_NAME"), "Book");
    EXPECT_EQ(text_attribute(h, "_TYPE"), "RECORD,  PRINTED\t ");
    char small[3];
    EXPECT_EQ(oif_get_attribute(h, "_NAME", small, sizeof small), OIF_OK);
    EXPECT_STREQ(small, "Bo");  // cut to the buffer, still terminated
    // The book was created on its own. The attribute exists all the same, so the answer is
    // OIF_NO_CONTAINER and not OIF_NO_ATTRIBUTE.
    oif_handle container = 0;
    EXPECT_EQ(oif_get_attribute(h, "_CONTAINER", &container, 4), OIF_NO_CONTAINER);

    oif_attribute_info info;
    ASSERT_EQ(oif_get_attribute_info(h, "_NAME", &info), OIF_OK);
    EXPECT_EQ(info.type, 1u);
    EXPECT_EQ(info.maximum_size, 30u);
    // Four letters of "Book" and the terminator.
    EXPECT_EQ(info.current_size, 5u);
    ASSERT_EQ(oif_get_attribute_info(h, "_TYPE", &info), OIF_OK);
    EXPECT_EQ(info.maximum_size, 256u);
    ASSERT_EQ(oif_get_attribute_info(h, "_CONTAINER", &info), OIF_OK);
    EXPECT_EQ(info.type, 7u);
    EXPECT_EQ(info.current_size, 4u);
    EXPECT_EQ(oif_get_attribute_info(h, "Nothing", &info), OIF_NO_ATTRIBUTE);
    oif_dispose_handle(h);
}

TEST_F(ObjectAttributes, StackedDefinitionsAnswerTopDownAndReachTheNextBelow) {
    // The same definition is stacked twice below, so these tags are what tells the two layers
    // apart, both in the answers and when one is removed.
    static char base_tag[] = "base", a_tag[] = "A", b_tag[] = "B";
    oif_handle h = 0;
    ASSERT_EQ(oif_new("LayerBase", base_tag, &h, 0), OIF_OK);
    EXPECT_EQ(oif_unoverride_object(h, layer_index, a_tag), OIF_NOT_FOUND);  // nothing stacked yet

    ASSERT_EQ(oif_override_object(h, layer_index, a_tag), OIF_OK);
    ASSERT_EQ(oif_override_object(h, layer_index, b_tag), OIF_OK);
    // Two layers above the base are the most an object takes. The refused third leaves the stack
    // unchanged, as the chain below shows.
    EXPECT_EQ(oif_override_object(h, layer_index, b_tag), OIF_LIMIT_REACHED);
    EXPECT_EQ(text_attribute(h, "Who"), "B");
    // Each layer writes its tag and asks the definition below it, so the text lists the stack from
    // the top down.
    EXPECT_EQ(text_attribute(h, "Chain"), "B>A>base");

    EXPECT_EQ(oif_unoverride_object(h, layer_index, base_tag), OIF_NOT_FOUND);  // data must match too
    // This takes out the lower of the two layers. "B" must then reach the base directly, without a
    // gap where "A" was.
    ASSERT_EQ(oif_unoverride_object(h, layer_index, a_tag), OIF_OK);
    EXPECT_EQ(text_attribute(h, "Chain"), "B>base");
    ASSERT_EQ(oif_unoverride_object(h, layer_index, b_tag), OIF_OK);
    EXPECT_EQ(text_attribute(h, "Chain"), "base");
    EXPECT_EQ(oif_unoverride_object(h, layer_index, b_tag), OIF_NOT_FOUND);

    // Layers without the method are passed over; the base answers.
    ASSERT_EQ(oif_override_object(h, silent_layer_index, nullptr), OIF_OK);
    ASSERT_EQ(oif_override_object(h, silent_layer_index, a_tag), OIF_OK);
    EXPECT_EQ(text_attribute(h, "Chain"), "base");
    // Reads fall through to the base, but nothing in this stack takes a set, so the interface
    // answers for itself.
    EXPECT_EQ(oif_set_attribute_int(h, "Who", 1), OIF_NOT_IMPLEMENTED);
    oif_dispose_handle(h);
}

TEST_F(ObjectAttributes, DisposeCallsEveryStackedDefinitionTopFirst) {
    // Static because the dispose function must be a lambda without captures to serve as a plain
    // function pointer. It keeps its content between runs, hence the clear before each part.
    static std::string order;
    order.clear();
    auto dispose = [](oif_handle, void* data) -> int32_t {
        order += static_cast<const char*>(data);
        // Only the third call in a row answers 7. With two disposing definitions the result stays
        // OIF_OK; with three, the 7 comes from the bottom one, which is called last.
        return order.size() == 3 ? 7 : OIF_OK;
    };
    oif_definition d = definition_record("Disposer", "D");
    d.dispose = dispose;
    int32_t index = oif_register(&d);
    ASSERT_GE(index, 0);
    static char x[] = "x", y[] = "y", z[] = "z";
    oif_handle h = 0;
    ASSERT_EQ(oif_make_handle(index, x, &h), OIF_OK);
    oif_override_object(h, index, y);
    oif_override_object(h, silent_layer_index, nullptr);  // no dispose of its own
    EXPECT_EQ(oif_dispose_handle(h), OIF_OK);
    EXPECT_EQ(order, "yx");

    order.clear();
    ASSERT_EQ(oif_make_handle(index, x, &h), OIF_OK);
    oif_override_object(h, index, y);
    oif_override_object(h, index, z);
    EXPECT_EQ(oif_dispose_handle(h), 7);  // the last dispose call's result
    EXPECT_EQ(order, "zyx");

    order.clear();
    ASSERT_EQ(oif_make_handle_ex(index, x, &h, 2), OIF_OK);  // released without dispose calls
    EXPECT_EQ(oif_dispose_handle(h), OIF_OK);
    EXPECT_EQ(order, "");
}

// Answers ten times the index, so the value read back proves which index arrived: 4 gives 40. It
// writes 4 bytes whatever the size given, so callers must supply that much.
int32_t OIF_CALL nth_get(oif_handle, void*, const char*, int32_t index, void* out, int32_t) {
    *static_cast<int32_t*>(out) = index * 10;
    return OIF_OK;
}

TEST_F(ObjectAttributes, IndexedFormsAreUsedOnlyFromLayout0x10004) {
    oif_definition current = definition_record("Indexed", "I");
    current.get_nth_attribute = nth_get;
    // Copied after the indexed method was set, so both definitions carry the same pointer and
    // differ only in name and version. The different answers can then come from the version alone.
    oif_definition older = current;
    std::strcpy(older.name, "IndexedOld");
    older.version = 0x10003;
    oif_handle h_current = 0, h_older = 0;
    ASSERT_EQ(oif_make_handle(oif_register(&current), nullptr, &h_current), OIF_OK);
    ASSERT_EQ(oif_make_handle(oif_register(&older), nullptr, &h_older), OIF_OK);
    EXPECT_EQ(oif_get_nth_attribute_int(h_current, "Row", 4), 40);
    int32_t value = 0;
    EXPECT_EQ(oif_get_nth_attribute(h_older, "Row", 4, &value, 4), OIF_NOT_IMPLEMENTED);
    // The version allows indexed forms here, but the definition has no indexed set method, which
    // gives the same code as the older layout.
    EXPECT_EQ(oif_set_nth_attribute_int(h_current, "Row", 1, 5), OIF_NOT_IMPLEMENTED);
    oif_dispose_handle(h_current);
    oif_dispose_handle(h_older);
}

}  // namespace

namespace {

TEST(ObjectNameLookup, FindsNamesWithoutRegardToCaseOrAnswersTheEnd) {
    oif_attribute_info attributes[3] = {};
    std::strcpy(attributes[0].name, "Title");
    std::strcpy(attributes[1].name, "Pages");
    std::memset(attributes[2].name, 'x', sizeof attributes[2].name);  // fills the field, no terminator
    // The result is the index of the match, or the count when there is none, so 3 stands for not
    // found in a table of three.
    EXPECT_EQ(oif_find_attribute(attributes, 3, "PAGES"), 1);
    // The comparison has to stop at the end of the name field, since this entry has no terminator
    // to stop it.
    EXPECT_EQ(oif_find_attribute(attributes, 3, std::string(30, 'X').c_str()), 2);
    EXPECT_EQ(oif_find_attribute(attributes, 3, "Cover"), 3);

    const char* names[] = {"_open", "_close", "_read", nullptr};
    // A count of -1 means reading up to the null entry. With a count of 2, "_read" at index 2 is
    // out of reach and the 2 returned is the count, not a hit; callers must compare the result
    // with the count before using it as an index.
    struct {
        int32_t count;
        const char* name;
        int32_t expected;
    } cases[] = {
        {3, "_CLOSE", 1}, {3, "_seek", 3}, {-1, "_read", 2}, {-1, "_write", 3}, {2, "_read", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(oif_find_name(names, c.count, c.name), c.expected) << c.name;
}

}  // namespace
