// Listing new-mail files: summaries from the header, the cache and when it
// is trusted, refresh mode, counting and rescanning, and files that are
// damaged or hostile.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mailcore/store/formats/new_mail/new_mail_cache.h"
#include "tests/store/new_mail/new_mail_fixture.h"

namespace {

using Listing = newmailtest::NewMail;

const std::string kMessage =
    "From: Carol Example <carol@far.example>\r\nSubject: quarterly figures\r\n"
    "Date: Wed, 16 Dec 2026 08:15:00 -0500\r\n\r\nBody\r\n";

TEST_F(Listing, SummaryComesFromTheHeaderAndTheFileName) {
    ASSERT_TRUE(put("Y1234567.CNM", kMessage));
    ASSERT_TRUE(put("NOTMAIL.TXT", kMessage));
    std::vector<message_summary> listed = list();
    // Only the .CNM file counts as a message, although the other one has the same contents.
    ASSERT_EQ(listed.size(), 1u);
    const message_summary& s = listed[0];
    EXPECT_STREQ(s.id, "Y1234567.CNM");
    EXPECT_STREQ(s.file_name, "Y1234567.CNM");
    EXPECT_STREQ(s.from, "Carol Example");
    EXPECT_STREQ(s.subject, "quarterly figures");
    EXPECT_EQ(s.size, kMessage.size());
    // The hour stays as written in the header and is not converted to UTC; the offset is kept
    // beside it. As -0500 gives 10, the zone counts half hours, positive to the west.
    EXPECT_EQ(s.written_date.date.hour, 8);
    EXPECT_EQ(s.written_date.zone, 10);  // five hours behind UTC
    EXPECT_EQ(s.flags & MSG_READ, 0u);
}

TEST_F(Listing, StoreLinesOverrideTheHeaderButNotTheFileName) {
    // The numbers in X-ZFFLAGS are the flags, the colour and the second flags, in that order. The
    // file name after them is ignored, so a copied or renamed file keeps its own identity.
    ASSERT_TRUE(put("Y0000001.CNM", "From: a@far.example\r\nSubject: real\r\nX-ZFDFROM: Shown Sender\r\n"
                                    "X-ZFDSUBJECT: shown subject\r\nX-ZFFLAGS: 128 3 512 OTHER.CNM\r\n\r\nbody\r\n"));
    std::vector<message_summary> listed = list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_STREQ(listed[0].from, "Shown Sender");
    EXPECT_STREQ(listed[0].subject, "shown subject");
    EXPECT_EQ(listed[0].flags, 128u);
    EXPECT_EQ(listed[0].colour, 3);
    EXPECT_EQ(listed[0].flags2, 512u);
    EXPECT_STREQ(listed[0].id, "Y0000001.CNM");
}

TEST_F(Listing, CacheIsTrustedOnlyForTheSameIdAndSize) {
    ASSERT_TRUE(put("Y0000001.CNM", kMessage));
    ASSERT_TRUE(put("Y0000002.CNM", kMessage));
    // The summaries go into the folder first because closing it writes the cache from that list.
    keep_in_folder(list());
    auto* deleted = static_cast<message_summary*>(dlist_element(&folder.summary_list, folder.summary_list.last));
    deleted->flags |= MSG_DELETED;
    // Which file comes last depends on the listing order, so the test takes the id from the
    // summary instead of assuming one.
    std::string gone = deleted->id;
    ASSERT_EQ(module.close_folder(instance, &folder), 1);
    std::vector<message_summary> cached = load_new_mail_cache(dir.path().c_str());
    ASSERT_EQ(cached.size(), 1u);  // a summary flagged deleted is not kept
    EXPECT_NE(gone, cached[0].id);

    // Same size, other text: the cache answers without reading the file.
    std::string kept = cached[0].id;
    std::string changed = kMessage;
    // Both words have 9 letters, so the file changes but its size doesn't.
    changed.replace(changed.find("quarterly"), 9, "QUARTERLY");
    ASSERT_TRUE(put(kept, changed));
    // Another size: parsed again.
    ASSERT_TRUE(put(gone, changed + "more\r\n"));
    std::vector<message_summary> again = list();
    ASSERT_EQ(again.size(), 2u);
    // The old spelling proves that the cache gave the answer; had the file been read, the subject
    // would be in capitals.
    EXPECT_STREQ(find(again, kept.c_str())->subject, "quarterly figures");
    EXPECT_STREQ(find(again, gone.c_str())->subject, "QUARTERLY figures");
}

TEST_F(Listing, DamagedOrForeignCacheIsIgnoredOrReadUpToItsLastWholeRecord) {
    ASSERT_TRUE(put("Y0000001.CNM", kMessage));
    keep_in_folder(list());
    ASSERT_EQ(module.close_folder(instance, &folder), 1);
    std::string good = testsupport::read_file(path(kNewMailCacheName));
    // The cache is a header of 128 bytes followed by whole summary records, here just one. The
    // offsets patched below depend on this layout.
    ASSERT_EQ(good.size(), 128 + sizeof(message_summary));

    std::string newer = good;
    // The version is stored low byte first, so changing the byte at 66 raises its upper half.
    newer[66] = 2;  // version 0x20001
    std::string resized = good;
    // Offset 72 lies in the record size, which must agree with the program's own before any record
    // is read.
    resized[72] = 100;
    std::string foreign(good.size(), 'Q');
    // One byte short is enough to make the only record incomplete, so none may be returned.
    std::string cut = good.substr(0, good.size() - 1) ;
    std::string hostile = good;
    // The first 12 bytes of the record are left alone and the rest is filled, so no text field has
    // an end of its own and the loader has to supply one.
    std::memset(&hostile[128 + 12], 'Z', sizeof(message_summary) - 12);  // no terminator anywhere
    struct Case {
        const char* what;
        std::string bytes;
        size_t records;
    };
    for (const Case& c : {Case{"newer version", newer, 0}, Case{"other record size", resized, 0},
                          Case{"foreign file", foreign, 0}, Case{"short header", good.substr(0, 100), 0},
                          Case{"half a record", cut, 0}, Case{"unterminated texts", hostile, 1},
                          Case{"intact", good, 1}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(put(kNewMailCacheName, c.bytes));
        std::vector<message_summary> cached = load_new_mail_cache(dir.path().c_str());
        ASSERT_EQ(cached.size(), c.records);
        for (const message_summary& s : cached) {
            EXPECT_LT(strnlen(s.id, sizeof s.id), sizeof s.id);
            EXPECT_LT(strnlen(s.from, sizeof s.from), sizeof s.from);
            // A folder pointer read from a file would mean nothing in this process, so it must
            // come back as null.
            EXPECT_EQ(s.folder, nullptr);
        }
        // The listing stands whatever the cache holds.
        std::vector<message_summary> listed = list();
        // With a cache that is refused, or whose record doesn't match the file, the summary is
        // made from the message itself.
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_STREQ(listed[0].id, "Y0000001.CNM");
    }
}

TEST_F(Listing, BadMessageFilesAreListedAndNothingIsLost) {
    // A header line of 100 KB is far longer than the subject field, so the text has to be cut and
    // still terminated.
    std::string long_line = "Subject: " + std::string(100 * 1024, 'x') + "\r\n";
    // The explicit length keeps what follows the first NUL: 45 bytes take in the whole header, the
    // empty line and the body up to and including its own NUL.
    std::string with_nul = std::string("From: n@far.example\r\nSubject: nul\0here\r\n\r\nbo\0dy\r\n", 45);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"NOBLANK.CNM", "From: h@far.example\r\nSubject: all header\r\n"},
        {"LONGLINE.CNM", "From: l@far.example\r\n" + long_line + "\r\nbody\r\n"},
        {"NULBYTES.CNM", with_nul},
        {"EMPTY.CNM", ""},
        {"BINARY.CNM", std::string(4096, '\xFF')},
    };
    for (const Case& c : cases) ASSERT_TRUE(put(c.name, c.bytes));
    std::vector<message_summary> listed = list();
    // No file is dropped for being damaged, not even the empty one, which is listed with size 0.
    ASSERT_EQ(listed.size(), std::size(cases));
    for (const Case& c : cases) {
        const message_summary* s = find(listed, c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->size, c.bytes.size()) << c.name;
        EXPECT_LT(strnlen(s->subject, sizeof s->subject), sizeof s->subject);
        EXPECT_EQ(testsupport::read_file(path(c.name)), c.bytes) << c.name;  // listing changes no file
    }
    EXPECT_STREQ(find(listed, "NOBLANK.CNM")->subject, "all header");
}

TEST_F(Listing, RefreshModeCountAndRescan) {
    ASSERT_TRUE(put("Y0000001.CNM", kMessage));
    // The flags value 128 marks this message as read, so it adds to the total but not to the
    // unread count.
    ASSERT_TRUE(put("Y0000002.CNM", "From: r@far.example\r\nX-ZFFLAGS: 128 0 0 x\r\n\r\nread\r\n"));
    // Counting works from the files on disk: the folder's summary list is still empty here, and
    // only the two totals are filled in.
    EXPECT_EQ(module.control(FMCTL_RECOUNT, instance, reinterpret_cast<intptr_t>(&folder), nullptr), 0);
    EXPECT_EQ(folder.messages, 2);
    EXPECT_EQ(folder.unread, 1);

    // Just one of the two files is put in the folder, so a refresh listing has exactly one left to
    // report.
    keep_in_folder({list()[0]});
    std::vector<message_summary> fresh = list(1);
    ASSERT_EQ(fresh.size(), 1u);  // the file already in the folder is passed over
    EXPECT_STRNE(fresh[0].id, static_cast<message_summary*>(dlist_element(&folder.summary_list, folder.summary_list.first))->id);

    ASSERT_TRUE(put("Y0000003.CNM", kMessage));
    EXPECT_EQ(module.control(FMCTL_RESCAN, instance, 1, &folder), 1);
    EXPECT_EQ(folder.summary_list.count, 1);  // type 1: nothing to do
    EXPECT_EQ(module.control(FMCTL_RESCAN, instance, 0, &folder), 1);
    // The full rescan adds the two files that were missing to the one already there. Unread
    // becomes 2, because the first and third files carry no read flag.
    EXPECT_EQ(folder.summary_list.count, 3);
    EXPECT_EQ(folder.messages, 3);
    EXPECT_EQ(folder.unread, 2);
    auto* added = static_cast<message_summary*>(dlist_element(&folder.summary_list, folder.summary_list.last));
    // Summaries added by a rescan are tied to their folder and marked as new mail, which the
    // test's own keep_in_folder does not do.
    EXPECT_EQ(added->folder, &folder);
    EXPECT_EQ(added->flags2 & MSG2_IN_NEW_MAIL_FOLDER, MSG2_IN_NEW_MAIL_FOLDER);

    char directory[MAX_PATH];
    // For this request the number passed is the size of the caller's buffer.
    EXPECT_EQ(module.control(FMCTL_LOCATION_DIRECTORY, instance, sizeof directory, directory), 1);
    EXPECT_EQ(std::string(directory), dir.path());
    // An unknown request and a null instance both give 0, so callers can tell them from a request
    // that was carried out with 1.
    EXPECT_EQ(module.control(4711, instance, 0, nullptr), 0);
    EXPECT_EQ(module.control(FMCTL_LOCATION_DIRECTORY, nullptr, sizeof directory, directory), 0);
}

}  // namespace
