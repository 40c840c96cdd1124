/*
 * Turns small MIME messages into lists of attachment entries and checks the labels, sizes and
 * nesting they carry, which entry is picked as the main text, and what is saved from it. A message
 * goes to disk through make, then open_message_parts or find_main_text_part fills the shared
 * context and entries. The entry pointers used in the checks come from that list, so they hold
 * only until close_message_parts, which runs in TearDown and between the cases of a table.
 */
#include <string>
#include <vector>

#include "mailcore/store/parts/attachment_entries.h"
#include "tests/store/mime/mime_fixture.h"

namespace {

using testsupport::read_file;

class AttachmentEntries : public MimeTest {
protected:
    void TearDown() override {
        close_message_parts(&context, &entries);
        MimeTest::TearDown();
    }
    std::vector<attachment_entry*> listed() {
        std::vector<attachment_entry*> out;
        for (list_node* node = entries.first; node; node = node->next)
            out.push_back(static_cast<attachment_entry*>(dlist_element(&entries, node)));
        return out;
    }
    message_parts context{};
    list_header entries{};
};

// Seven parts in document order, e[0] to e[6] below: mixed, alternative, html, enriched, plain,
// gif, pdf.
const std::string kMixed =
    "Subject: mixed\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=m\n\n--m\n"
    "Content-Type: multipart/alternative; boundary=a\n\n--a\nContent-Type: text/html\n\n<p>hi</p>\n"
    "--a\nContent-Type: text/enriched\n\nhi\n--a\nContent-Type: text/plain\n\nhi\n--a--\n"
    "--m\nContent-Type: image/gif; name=\"dot.gif\"\nContent-Transfer-Encoding: base64\n"
    "Content-Description: a dot\n\nR0lGODlhAQABAAAAACw=\n"
    "--m\nContent-Type: application/pdf; type=PDF-Document\nContent-Transfer-Encoding: quoted-printable\n\n"
    "%PDF-1.4 =3D=3D\n--m--\n";

TEST_F(AttachmentEntries, EntriesCarryNamesLabelsAndEstimatedSizes) {
    std::string path = make("mixed.eml", kMixed);
    ASSERT_EQ(open_message_parts(path.c_str(), &context, &entries), 1);
    std::vector<attachment_entry*> e = listed();
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0]->kind, ENTRY_KIND_CONTAINER);
    EXPECT_EQ(e[0]->flags, ENTRY_PART | ENTRY_CONTAINER);
    EXPECT_STREQ(e[0]->type_label, "Multi-part section");
    EXPECT_STREQ(e[1]->type_label, "Alternative message formats");
    EXPECT_EQ(e[1]->level, 1);
    EXPECT_STREQ(e[2]->type_label, "HTML text");
    EXPECT_STREQ(e[2]->display_name, "-");
    EXPECT_STREQ(e[5]->display_name, "dot.gif");
    EXPECT_STREQ(e[5]->type_label, "GIF image");
    EXPECT_STREQ(e[5]->description, "a dot");
    // Estimated from the encoded length, not by decoding: 20 base64 characters give 15, and the 15
    // quoted-printable ones of the next part give 135 / 10 = 13 in whole numbers. The line break
    // before the boundary is not counted.
    EXPECT_EQ(e[5]->estimated_size, 20u * 3 / 4);
    EXPECT_STREQ(e[6]->type_label, "PDF-Document");
    EXPECT_EQ(e[6]->estimated_size, 15u * 9 / 10);
    char type[64];
    attachment_content_type(e[6], type, sizeof type);
    EXPECT_STREQ(type, "application/pdf");
    // A null entry is allowed and gets a default type; ten bytes hold nine letters and the
    // terminating zero.
    attachment_content_type(nullptr, type, 10);
    EXPECT_STREQ(type, "APPLICATI");  // cut to the buffer
    EXPECT_EQ(entries.first->flags, kExpandedNodeFlags);

    // The main text of an alternative is its plain form, wherever it stands.
    attachment_entry* main_text = find_main_text_part(path.c_str(), &context, &entries);
    ASSERT_NE(main_text, nullptr);
    // The list is still open from the call above, and the answer is an entry of that same list.
    EXPECT_EQ(main_text, e[4]);
    std::string saved = dir.file("main.txt");
    ASSERT_EQ(save_attachment_entry(&context, main_text, saved.c_str(), 0), 1);
    EXPECT_EQ(read_file(saved), "hi");  // the line break before "--a--" is the boundary's

    list_header flat{};
    list_header* parts = context.parts;
    ASSERT_EQ(build_attachment_list(parts, &flat, 1), 1);
    // Seven entries less the two multipart containers, which the flat form leaves out.
    EXPECT_EQ(flat.count, 5);
    dlist_clear(&flat);
}

TEST_F(AttachmentEntries, MainTextPartChoices) {
    // HTML alone and the text inside a digest are not taken as main text, while an image standing
    // before the text does not stop the search. A body that runs to the end of the file keeps its
    // last line break, saved as CR LF; one followed by a boundary does not.
    struct choice {
        const char* message;
        const char* expected;  // the chosen part's body, or null for none
    } cases[] = {
        {"Subject: plain\n\nonly text\n", nullptr},  // no MIME: no entries
        {"MIME-Version: 1.0\nContent-Type: text/plain\n\nsingle\n", "single\r\n"},
        {"MIME-Version: 1.0\nContent-Type: text/html\n\n<p>x</p>\n", nullptr},
        {"MIME-Version: 1.0\nContent-Type: multipart/digest; boundary=d\n\n--d\nContent-Type: text/plain\n\nx\n--d--\n",
         nullptr},
        {"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=m\n\n--m\nContent-Type: image/gif\n\nGIF\n"
         "--m\nContent-Type: text/plain\n\nsecond\n--m--\n",
         "second"},
    };
    int index = 0;
    for (const choice& c : cases) {
        std::string path = make("choice" + std::to_string(index++) + ".eml", c.message);
        attachment_entry* entry = find_main_text_part(path.c_str(), &context, &entries);
        if (!c.expected) {
            EXPECT_EQ(entry, nullptr) << c.message;
        } else {
            ASSERT_NE(entry, nullptr) << c.message;
            std::string saved = dir.file("saved.txt");
            ASSERT_EQ(save_attachment_entry(&context, entry, saved.c_str(), 0), 1);
            EXPECT_EQ(read_file(saved), c.expected);
        }
        // The next case has to start from an empty list, not from this message's entries.
        close_message_parts(&context, &entries);
    }
}

}  // namespace
