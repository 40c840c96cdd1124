/*
 * Prints messages and plain text into an enhanced metafile instead of a printer, then checks the
 * text that was drawn. The fixture opens the metafile as the output device, a test runs a print
 * function on it, and records() closes it and plays back its text output as strings with
 * positions. Reading the records ends the recording, so a test that prints again must first create
 * a new device. The checks cover order, page footers, line wrapping and what is left out.
 */
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mailcore/store/printing/print_options.h"
#include "tests/store/mime/mime_fixture.h"

namespace {

struct text_record {
    int x, y;
    std::string text;
};

// EnumEnhMetaFile calls this for each record, with the result vector as context. Wide and ANSI
// text records are both collected, so the tests do not depend on which kind the printing code
// produces.
int CALLBACK collect_text(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM context) {
    auto* out = reinterpret_cast<std::vector<text_record>*>(context);
    if (record->iType == EMR_EXTTEXTOUTW) {
        const auto* r = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
        // offString counts bytes from the start of the record, so it is added to a BYTE pointer;
        // on a wchar_t pointer it would move twice as far.
        const auto* chars = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(r) + r->emrtext.offString);
        std::string text;
        // Codes below 256 keep their value as one byte, so U+00FC becomes \xFC as in the expected
        // strings; others become a question mark.
        for (DWORD i = 0; i < r->emrtext.nChars; ++i) text += static_cast<char>(chars[i] < 256 ? chars[i] : '?');
        out->push_back({r->emrtext.ptlReference.x, r->emrtext.ptlReference.y, text});
    } else if (record->iType == EMR_EXTTEXTOUTA) {
        const auto* r = reinterpret_cast<const EMREXTTEXTOUTA*>(record);
        const char* chars = reinterpret_cast<const char*>(r) + r->emrtext.offString;
        out->push_back({r->emrtext.ptlReference.x, r->emrtext.ptlReference.y, std::string(chars, r->emrtext.nChars)});
    }
    // Zero would stop the enumeration here.
    return 1;
}

class Printing : public MimeTest {
protected:
    void SetUp() override {
        MimeTest::SetUp();
        options.flags = PRINT_FOOTERS;
        options.footer_text = "Printed by Tolvane";
        options.top_margin = 15;
        options.left_margin = 20;
        options.device = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(options.device, nullptr);
    }
    void TearDown() override {
        // CloseEnhMetaFile ends the drawing but returns a metafile handle, which has to be deleted
        // too. After records() the device is null and both are already done.
        if (options.device) DeleteEnhMetaFile(CloseEnhMetaFile(options.device));
        MimeTest::TearDown();
    }
    // Closes the metafile and reads its text records in drawing order.
    std::vector<text_record> records() {
        HENHMETAFILE metafile = CloseEnhMetaFile(options.device);
        // Tells TearDown that there is nothing left to close.
        options.device = nullptr;
        std::vector<text_record> out;
        EnumEnhMetaFile(nullptr, metafile, collect_text, &out, nullptr);
        DeleteEnhMetaFile(metafile);
        return out;
    }
    static std::vector<std::string> texts(const std::vector<text_record>& records) {
        std::vector<std::string> out;
        for (const text_record& r : records) out.push_back(r.text);
        return out;
    }
    static bool has(const std::vector<std::string>& list, const std::string& text) {
        return std::find(list.begin(), list.end(), text) != list.end();
    }
    int print_text(const std::string& text) {
        msgfile_handle handle = msgfile_open(make("text.txt", text).c_str(), 0);
        int result = print_text_document(handle, &options);
        msgfile_close(handle);
        return result;
    }

    print_options options{};
};

TEST_F(Printing, MultipartMessageGivesHeaderMainTextFooterAndTheOtherParts) {
    // The sizes expected below are three quarters of the base64 length, padding counted: 20
    // characters give 15 bytes and 28 give 21.
    std::string path = make("mixed.eml",
                            "From: Alice <alice@example.com>\n"
                            "To: bob@example.org,\n"
                            "  carol@example.org\n"
                            "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?=\n"
                            "X-Mailer: not printed\n"
                            "MIME-Version: 1.0\n"
                            "Content-Type: multipart/mixed; boundary=m\n\n"
                            "--m\nContent-Type: text/plain\n\nThe report is attached.\n"
                            "--m\nContent-Type: image/gif; name=\"dot.gif\"\nContent-Transfer-Encoding: base64\n\n"
                            "R0lGODlhAQABAAAAACw=\n"
                            "--m\nContent-Type: application/pdf\nContent-Transfer-Encoding: base64\n\n"
                            "JVBERi0xLjQKJcfsj6IKJSVFT0YK\n--m--\n");
    options.flags = PRINT_FORMATTED_HEADER | PRINT_FOOTERS;
    ASSERT_EQ(print_attachment_summary(path.c_str(), &options), 1);
    std::vector<text_record> printed = records();
    std::vector<std::string> t = texts(printed);
    // Label, then value, for the known fields only; the continuation of To:.
    std::vector<std::string> expected_order = {"From", "Alice <alice@example.com>", "To", "bob@example.org,",
                                               "carol@example.org", "Subject", "Gr\xFC\xDF" "e",
                                               "The report is attached.",
                                               std::string(51, '-'),
                                               "Attachments or other sections of this message:",
                                               "  dot.gif, GIF image, 15 bytes",
                                               "  [No filename], Binary data, 21 bytes",
                                               "Printed by Tolvane", "-- 1 --"};
    size_t at = 0;
    for (const std::string& want : expected_order) {
        // Each search starts behind the previous hit, so the order is tested while other text may
        // stand in between.
        auto found = std::find(t.begin() + static_cast<long>(at), t.end(), want);
        ASSERT_NE(found, t.end()) << "missing or out of order: " << want;
        at = static_cast<size_t>(found - t.begin()) + 1;
    }
    EXPECT_FALSE(has(t, "X-Mailer: not printed"));
    EXPECT_FALSE(has(t, "not printed"));
    EXPECT_FALSE(has(t, "-- 2 --"));
    // The label column and the value column.
    EXPECT_EQ(printed[0].x, 200);
    EXPECT_GT(printed[1].x, printed[0].x);
    EXPECT_EQ(printed[0].y, printed[1].y);
}

TEST_F(Printing, LongTextHasOneNumberedFooterPerPageBelowEveryLine) {
    std::string text;
    const int lines = 300;
    for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(print_text(text), 1);
    std::vector<text_record> printed = records();
    int pages = 0, next_line = 1, footer_y = 0;
    for (const text_record& r : printed) {
        if (r.text.rfind("-- ", 0) == 0) {
            ++pages;
            EXPECT_EQ(r.text, "-- " + std::to_string(pages) + " --");
            footer_y = r.y;
        } else if (r.text.rfind("line ", 0) == 0) {
            // The running number catches lines that are lost, doubled or out of order at a page
            // change.
            EXPECT_EQ(r.text, "line " + std::to_string(next_line++));
            // Zero until the first footer, so lines of page one are not compared; later lines must
            // lie above the footer of the page before them.
            if (footer_y) {
                EXPECT_GT(r.y, footer_y);  // y grows upwards
            }
        }
    }
    EXPECT_EQ(next_line, lines + 1);
    EXPECT_GE(pages, 3);
    EXPECT_EQ(std::count_if(printed.begin(), printed.end(), [](const text_record& r) { return r.text == "Printed by Tolvane"; }),
              pages);
}

TEST_F(Printing, EnclosuresEndThePrintoutAndLongLinesAreRewrapped) {
    options.flags = PRINT_MESSAGE;
    // The uuencoded block ends the printout, so even the text behind its end line is missing.
    ASSERT_EQ(print_text("Subject: s\n\nbefore\nbegin 644 file.bin\nM86)C\nend\nafter\n"), 1);
    std::vector<std::string> t = texts(records());
    EXPECT_TRUE(has(t, "Subject: s"));
    EXPECT_TRUE(has(t, "before"));
    EXPECT_FALSE(has(t, "begin 644 file.bin"));
    EXPECT_FALSE(has(t, "after"));

    // records() has closed the first metafile, so the second printout needs its own.
    options.device = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    options.flags = PRINT_MESSAGE | PRINT_REFLOW;
    std::string words;
    // The words come to 199 characters without the last space. At 70 per line, 2 of them for the
    // "> " that starts each line, two lines cannot hold them.
    for (int i = 0; i < 30; ++i) words += "word" + std::to_string(i) + " ";
    ASSERT_EQ(print_text("Subject: s\n\n> " + words + "\n"), 1);
    t = texts(records());
    int wrapped = 0;
    for (const std::string& line : t) {
        if (line.rfind("> word", 0) != 0) continue;
        ++wrapped;
        EXPECT_LE(line.size(), 70u) << line;
    }
    EXPECT_GE(wrapped, 3);
}

TEST_F(Printing, NoPrinterPrintsNothing) {
    HDC device = options.device;
    // With no device set, the printer name has to be used. The metafile is put back at the end so
    // that TearDown can close it.
    options.device = nullptr;
    options.printer = "No Such Printer";
    EXPECT_EQ(print_text("text\n"), 0);
    EXPECT_EQ(print_message_file(make("m.txt", "x\n").c_str(), "No Such Printer", 0, 10, 10, "t", "f", "Arial", 10), 0);
    options.device = device;
}

}  // namespace
