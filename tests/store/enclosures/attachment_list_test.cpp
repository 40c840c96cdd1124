/*
 * Checks how attachments are found in a stored message, either from header fields that name a file
 * or from encoded blocks in the body. A fixture writes each message to a scratch folder, runs the
 * listing on it and hands back the entries as copies. The tests compare names, paths, flags and
 * byte positions, and the last one also goes through the single-file format module.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailcore/store/enclosures/attachment_list.h"
#include "mailcore/store/enclosures/binhex.h"
#include "mailcore/store/enclosures/enclosure_names.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/single_file/single_file_module.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::write_file;

class Attachments : public testing::Test {
protected:
    void SetUp() override { dlist_init(&list, sizeof(attachment_entry), LIST_COPY_BLOCK, 0); }
    void TearDown() override { dlist_clear(&list); }

    // Gives the number of attachments, or -1 for a message that cannot be listed. Repeated calls
    // use the same list, and the loop over file names depends on each call replacing the old
    // entries, since it reads entry 0 each time.
    int list_for(const std::string& message) {
        std::string path = dir.file("m.txt");
        EXPECT_TRUE(write_file(path, message));
        return list_file_attachments(path.c_str(), &list);
    }
    std::vector<attachment_entry> entries() {
        std::vector<attachment_entry> out;
        for (list_node* node = list.first; node; node = node->next)
            out.push_back(*static_cast<attachment_entry*>(dlist_element(&list, node)));
        return out;
    }
    testsupport::ScratchDir dir{"att"};
    list_header list{};
};

TEST_F(Attachments, ExtractedFileWithItsInformation) {
    ASSERT_EQ(list_for("From: a@b\r\n"
                       "X-File: report.doc\r\n"
                       "X-FInfo: MAC, \"Report \\\"May\\\".doc\", \"WDBN\", \"MSWD\", 42, last words\r\n"
                       "Subject: x\r\n\r\nbody\r\n"),
              1);
    // The name comes from X-File, not from the quoted one in X-FInfo, whose escaped quotes must
    // still be read past correctly to reach the later fields.
    attachment_entry e = entries()[0];
    EXPECT_EQ(e.flags, ATTACH_EXTRACTED_FILE);
    EXPECT_EQ(std::string(e.path), dir.file("report.doc"));
    EXPECT_STREQ(e.name, "report.doc");
    EXPECT_EQ(e.system, ATTACH_SYSTEM_MAC);
    // Four bytes are compared by length, so no ending zero is needed after the code.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e.code1), 4), "WDBN");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e.code2), 4), "MSWD");
    EXPECT_EQ(e.number, 42);
    EXPECT_STREQ(e.last_field, "last words");
}

TEST_F(Attachments, HostileExtractedFileNamesStayInTheFolder) {
    struct hostile_case {
        const char* value;
        const char* kept;  // null: refused
    } cases[] = {
        {"..\\..\\WINDOWS\\evil.exe", "evil.exe"},
        {"a/b/../c.doc", "c.doc"},
        {"\\\\server\\share\\x.doc", "x.doc"},
        {"..", nullptr},
        {"...", nullptr},
        {"sub\\..", nullptr},
        {"C:evil.exe", nullptr},
        {"file.txt:stream", nullptr},
        {"CON", nullptr},
        {"nul.txt", nullptr},
        {"com1", nullptr},
        {"LPT9.doc", nullptr},
        {"prn .txt", nullptr},
        {"*.doc", nullptr},
        {"", nullptr},
        {"COM10.doc", "COM10.doc"},
        {"console.log", "console.log"},
    };
    // Each value is tried on the name function and then through a whole message. Folders are cut
    // off up to the last separator of either kind, but a colon or a device name refuses the value
    // outright. An extension does not free a device name (nul.txt), while names that merely start
    // like one, such as COM10.doc, are kept.
    for (const hostile_case& c : cases) {
        char name[128];
        EXPECT_EQ(safe_enclosure_name(name, sizeof name, c.value), c.kept ? 1 : 0) << c.value;
        if (c.kept) {
            EXPECT_STREQ(name, c.kept) << c.value;
        }

        int count = list_for(std::string("X-File: ") + c.value + "\r\nX-FInfo: DOS, \"n\"\r\n\r\nbody\r\n");
        if (c.kept) {
            ASSERT_EQ(count, 1) << c.value;
            EXPECT_EQ(std::string(entries()[0].path), dir.file(c.kept)) << c.value;
        } else {
            EXPECT_EQ(count, 0) << c.value;
        }
    }
}

TEST_F(Attachments, UuencodedFilesInTheBody) {
    std::string message =
        "Subject: two files\n\nHere they are.\n"
        "begin 644 one.txt\n#0V%T\n`\nend\n"
        "between\n"
        "begin 600 ../two.bin\n#0V%T\n`\nend\n";
    ASSERT_EQ(list_for(message), 2);
    auto found = entries();
    EXPECT_STREQ(found[0].name, "one.txt");
    // Positions count bytes from the start of the file, header included, and point at the begin
    // line.
    EXPECT_EQ(found[0].position, static_cast<int32_t>(message.find("begin 644")));
    EXPECT_EQ(found[0].flags, ATTACH_BODY_UUENCODE);
    EXPECT_STREQ(found[1].name, "two.bin");
    EXPECT_EQ(found[1].position, static_cast<int32_t>(message.find("begin 600")));
}

TEST_F(Attachments, EnclosureInformationPointsIntoTheBody) {
    std::string message =
        "X-Enclosure-Info: DOS, \"data.zip\", \"ZIP \", \"PKZ \", 1, x\n\n"
        "text\nbegin 644 data.zip\n#0V%T\n`\nend\n";
    // The header field and the begin line describe the same file, so there is one entry, with the
    // system from the field and the position from the body.
    ASSERT_EQ(list_for(message), 1);
    attachment_entry e = entries()[0];
    EXPECT_STREQ(e.name, "data.zip");
    EXPECT_EQ(e.system, ATTACH_SYSTEM_DOS);
    EXPECT_EQ(e.flags, ATTACH_BODY_UUENCODE);
    EXPECT_EQ(e.position, static_cast<int32_t>(message.find("begin")));
}

TEST_F(Attachments, BinHexInTheBodyGivesItsStoredName) {
    std::string in = dir.file("mac file.sit");
    write_file(in, "payload");
    std::string encoded = dir.file("enc.txt");
    FILE* output = fopen(encoded.c_str(), "wb");
    binhex_encode_file_to_stream(output, in.c_str());
    fclose(output);
    std::string message = "Subject: x\n\nplease convert\n" + testsupport::read_file(encoded) + "begin 644\n";
    ASSERT_EQ(list_for(message), 1);  // a begin line without a name ends the scan
    attachment_entry e = entries()[0];
    EXPECT_STREQ(e.name, "mac file.sit");
    EXPECT_EQ(e.flags, ATTACH_BODY_BINHEX);
    // The position is that of the introductory line before the encoded data, not of the data
    // itself.
    EXPECT_EQ(e.position, static_cast<int32_t>(message.find("(This")));
}

TEST_F(Attachments, LegacyAndMissingMessages) {
    // The old format is refused with -1 in spite of its begin line, while the 0 below means a
    // readable message without attachments.
    EXPECT_EQ(list_for("SMF-71 old format\n\nbegin 644 a\n"), -1);
    EXPECT_EQ(list_file_attachments(dir.file("missing.txt").c_str(), &list), -1);
    EXPECT_EQ(list_for("Subject: nothing\n\nplain\n"), 0);

    // The module is installed before the folder is attached, and the folder is detached before the
    // modules are discarded.
    ASSERT_EQ(install_format_module(FORMAT_SLOT_SINGLE_FILE, single_file_register, ""), 1);
    message_summary summary{};
    std::string path = dir.file("s.txt");
    // The begin line alone is enough for an entry: no data or end line follows it.
    write_file(path, "X-File: x.doc\nX-FInfo: DOS, \"x.doc\"\n\nbegin 644 b.txt\n");
    ASSERT_EQ(single_file_folder_attach(&summary, path.c_str(), 0), 1);
    // A single message file has no folder directory: the named file cannot be
    // placed, so only the body is looked at.
    EXPECT_EQ(list_message_attachments(&summary, &list), 1);
    EXPECT_STREQ(entries()[0].name, "b.txt");
    single_file_folder_detach(&summary);
    discard_format_modules();
}

}  // namespace
