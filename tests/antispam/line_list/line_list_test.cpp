#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "antispam/lib/byte_stream.h"
#include "antispam/lib/line_list.h"
#include "tests/support/test_support.h"

using skorvel::TByteStream;
using skorvel::TMyStringList;

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
    TMyStringList list;
    list.SetText(text);
    return {list.begin(), list.end()};
}

using Lines = std::vector<std::string>;

TEST(LineList, TextIsCutAtEachKindOfBreak) {
    struct Case { std::string text; Lines lines; } cases[] = {
        {"", {}},
        {"x", {"x"}},
        {"x\n", {"x"}},
        {"x\r\ny", {"x", "y"}},
        {"x\ry", {"x", "y"}},
        {"x\r\r\ny", {"x", "y"}},     // CR CR LF is one break
        {"x\r\ry", {"x", "y"}},       // so is CR CR
        {"x\n\ry", {"x", "", "y"}},   // LF CR is two
        {"x\r\n\r\n", {"x", ""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(LinesOf(c.text), c.lines) << testing::PrintToString(c.text);
}

// A NUL is message data like any other byte: the line keeps it and the
// rest of the text is not lost.
TEST(LineList, NulStaysInsideItsLine) {
    EXPECT_EQ(LinesOf(std::string("x\0y\r\nz", 6)), (Lines{std::string("x\0y", 3), "z"}));
    TMyStringList list;
    std::string message("Subject: a\r\n\r\nbody \0 with NUL\r\n\0\r\nend\r\n", 39);
    list.SetText(message);
    EXPECT_EQ(list.Text(), message);
}

TEST(LineList, TextJoinsWithCrLf) {
    TMyStringList list;
    list.SetText("a\nb\rc");
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n");
}

TEST(LineList, StreamsAreSplitFromTheirPosition) {
    TByteStream stream;
    stream.Write("skip\r\na\rb");
    stream.SetPosition(6);
    TMyStringList list;
    list.LoadFromStream(stream);
    EXPECT_EQ(LinesOf(list.Text()), (Lines{"a", "b"}));
}

TEST(LineList, AssigningReportsOneChangeAfterTheSplit) {
    for (const std::string text : {"a\r\nb\r\nc", ""}) {
        TMyStringList list;
        list.Add("old");
        int changes = 0;
        std::size_t seenCount = 99;
        list.OnChange = [&](TMyStringList& l) {
            ++changes;
            seenCount = l.Count();
        };
        list.SetText(text);
        EXPECT_EQ(changes, 1) << text;
        EXPECT_EQ(seenCount, list.Count());
    }
}

TEST(LineList, FilesRoundTripAndMissingFileIsAnError) {
    testsupport::ScratchDir dir("ll");
    std::string bytes("From: a\r\n\r\nline\0two\rthree\n", 26);
    ASSERT_TRUE(testsupport::write_file(dir.file("msg.txt"), bytes));
    TMyStringList list;
    list.LoadFromFile(dir.file("msg.txt"));
    EXPECT_EQ(list.Count(), 4u);
    list.SaveToFile(dir.file("out.txt"));
    EXPECT_EQ(testsupport::read_file(dir.file("out.txt")), std::string("From: a\r\n\r\nline\0two\r\nthree\r\n", 28));

    list.Add("kept");
    try {
        list.LoadFromFile(dir.file("absent.txt"));
        FAIL() << "no error for a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("absent.txt"), std::string::npos) << e.what();
    }
    EXPECT_EQ(list.Count(), 5u);  // a failed load leaves the list as it was
}

// A save puts a whole new file in place instead of cutting the old one and
// writing it again: a second name of the old file (a hard link) still reads
// the old text whole afterwards.
TEST(LineList, SavingReplacesTheFileWhole) {
    testsupport::ScratchDir dir("ll");
    const std::string target = dir.file("job.qdf");
    const std::string old_text(100000, 'o');
    ASSERT_TRUE(testsupport::write_file(target, old_text));
    ASSERT_TRUE(CreateHardLinkA(dir.file("old.lnk").c_str(), target.c_str(), nullptr));
    TMyStringList list;
    list.Add("new");
    list.SaveToFile(target);
    EXPECT_TRUE(testsupport::read_file(dir.file("old.lnk")) == old_text) << "the old file was changed in place";
    EXPECT_EQ(testsupport::read_file(target), "new\r\n");
    ASSERT_TRUE(DeleteFileA(dir.file("old.lnk").c_str()));

    // A save that cannot complete leaves no file of its own behind.
    ASSERT_TRUE(CreateDirectoryA(dir.file("folder").c_str(), nullptr));
    EXPECT_THROW(list.SaveToFile(dir.file("folder")), std::runtime_error);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(dir.file("*").c_str(), &found);
    int files = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (found.cFileName[0] != '.') ++files;
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    EXPECT_EQ(files, 2) << "only job.qdf and folder";
}

// The list keeps its lines packed, with marks every few lines and lengths
// of one or more bytes: every edit, at any place, must give the same lines
// as a plain vector of strings, including lines long enough to need two or
// three length bytes and edits on either side of a mark.
TEST(LineList, EditsAnywhereMatchAPlainListOfStrings) {
    std::vector<std::string> model;
    TMyStringList list;
    unsigned seed = 12345;
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    auto someLine = [&](unsigned n) {
        static const std::size_t sizes[] = {0, 1, 5, 127, 128, 300, 16383, 16384, 70000};
        std::string line(sizes[next(9)], static_cast<char>('a' + n % 26));
        if (!line.empty()) line[0] = '\0';  // NUL is line content too
        return line;
    };
    auto same = [&](const char* after, unsigned step) {
        ASSERT_EQ(list.Count(), model.size()) << after << " at step " << step;
        std::size_t k = 0;
        for (std::string_view line : list) {
            ASSERT_EQ(line, model[k]) << after << " at step " << step << ", line " << k;
            ASSERT_EQ(list[k], model[k]) << after << " at step " << step << ", line " << k;
            ++k;
        }
    };
    for (unsigned step = 0; step < 600; ++step) {
        const unsigned op = model.empty() ? 0 : next(6);
        const std::string line = someLine(step);
        if (op <= 1) {
            list.Add(line);
            model.push_back(line);
        } else if (op == 2) {
            const std::size_t at = next(static_cast<unsigned>(model.size() + 1));
            list.Insert(at, line);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), line);
        } else if (op == 3) {
            const std::size_t at = next(static_cast<unsigned>(model.size()));
            list.Delete(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (op == 4) {
            const std::size_t at = next(static_cast<unsigned>(model.size()));
            list.Put(at, line);
            model[at] = line;
        } else {
            // A range of the list appended to itself.
            const std::size_t first = next(static_cast<unsigned>(model.size()));
            const std::size_t count = next(static_cast<unsigned>(model.size() - first + 1));
            list.AddStrings(list, first, count);
            std::vector<std::string> range(model.begin() + static_cast<std::ptrdiff_t>(first),
                                           model.begin() + static_cast<std::ptrdiff_t>(first + count));
            model.insert(model.end(), range.begin(), range.end());
        }
        same("edit", step);
        if (model.size() > 200) {
            // Taken over by another list and back again, in two pieces.
            TMyStringList front, back;
            front.AddStrings(list, 0, 100);
            back.AddStrings(list, 100);
            list.Clear();
            list.TakeStrings(front);
            list.TakeStrings(back);
            EXPECT_EQ(front.Count() + back.Count(), 0u);
            model.erase(model.begin() + 150, model.end());
            while (list.Count() > model.size()) list.Delete(list.Count() - 1);
            same("take", step);
        }
    }
    std::string text;
    for (const std::string& line : model) text += line + "\r\n";
    EXPECT_TRUE(list.Text() == text);
}

}  // namespace
