// Runs beside the stand-in iconv.dll: the library is loaded and asked
// first, and the built-in converters still serve whatever it does not know.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "antispam/lib/charset_conversion.h"
#include "antispam/lib/iconv_binding.h"
#include "tests/antispam/support/bytes.h"

using namespace skorvel;

namespace {

// "nihongo" in Shift-JIS and in UTF-8: the built-in converters cannot read
// a multi-byte charset, so a right answer shows the library did the work.
const std::string kShiftJis = Bytes({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA});
const std::string kUtf8 = Bytes({0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xE8, 0xAA, 0x9E});

TEST(LoadedConverter, LibraryBesideTheProgramIsUsedFirst) {
    ASSERT_TRUE(ConverterLibLoad());
    EXPECT_EQ(ConvertCharset(kShiftJis, CharsetIdFromName("Shift_JIS"), 27), kUtf8);
    EXPECT_EQ(ConvertCharset(kUtf8, 27, CharsetIdFromName("shift-jis")), kShiftJis);
    EXPECT_EQ(ConvertCharset("\xA1", 1, 27), Bytes({0xC4, 0x84}));
}

TEST(LoadedConverter, CharsetsTheLibraryDoesNotKnowFallBack) {
    // Neither "CP-895" nor "mUTF-7" is a name the library knows.
    EXPECT_EQ(ConvertCharset("\x80", 23, 27), Bytes({0xC4, 0x8C}));
    EXPECT_EQ(ConvertCharset("&ZeVnLIqe-", 29, 27), kUtf8);
    EXPECT_EQ(ConvertCharset(kUtf8, 27, 29), "&ZeVnLIqe-");
    // One stage by the library, the other built in.
    EXPECT_EQ(ConvertCharset(kShiftJis, CharsetIdFromName("sjis"), 29), "&ZeVnLIqe-");
}

TEST(LoadedConverter, Utf7TargetClosesItsLastRun) {
    EXPECT_EQ(ConvertCharset("a" + Bytes({0xE2, 0x82, 0xAC}), 27, 28), "a+IKw-");
    EXPECT_EQ(ConvertCharset("abc", 27, 28), "abc");
}

TEST(LoadedConverter, DescriptorsOpenAndClose) {
    ConverterHandle unknown = ConverterOpenIgnore("UCS-2BE", "NO-SUCH-CHARSET");
    EXPECT_EQ(unknown, NoConverter);
    EXPECT_EQ(ConverterClose(unknown), 0);

    ConverterHandle handle = ConverterOpenTranslit("UTF-8", "UCS-2BE");
    ASSERT_NE(handle, NoConverter);
    EXPECT_EQ(ConverterRun(handle, Bytes({0x20, 0xAC})), Bytes({0xE2, 0x82, 0xAC}));
    EXPECT_EQ(ConverterRun(handle, ""), "");
    EXPECT_EQ(ConverterClose(handle), 0);
    EXPECT_EQ(handle, NoConverter);
}

TEST(LoadedConverter, UnloadAndLoadAgain) {
    ConverterLibUnload();
    EXPECT_EQ(ConverterRun(reinterpret_cast<ConverterHandle>(1), "x"), "");  // not loaded: nothing runs
    EXPECT_EQ(ConvertCharset(kShiftJis, CharsetIdFromName("Shift_JIS"), 27), kUtf8);  // loads again
}

TEST(LoadedConverter, ConversionsRunOnManyThreadsAtOnce) {
    ConverterLibUnload();
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int k = 0; k < 200; ++k) {
                if (ConvertCharset(kShiftJis, 76, 27) != kUtf8) ++wrong[t];
                if (ConvertCharset("\xA1", 1, 27) != Bytes({0xC4, 0x84})) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// Conversions go on while the library is unloaded and loaded again: each
// gives the library's answer or the built-in one (which cannot read
// Shift-JIS and takes its bytes as Latin-1), never a call into a library
// that is gone.
TEST(LoadedConverter, UnloadingWhileConversionsRunIsSafe) {
    const std::string builtIn = ConvertCharset(kShiftJis, 0, 27);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0), done(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            while (!stop) {
                std::string out = ConvertCharset(kShiftJis, 76, 27);
                if (out != kUtf8 && out != builtIn) ++wrong[t];
                ++done[t];
            }
        });
    }
    for (int k = 0; k < 150; ++k) {
        ConverterLibUnload();
        ConverterLibLoad();
    }
    stop = true;
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        EXPECT_GT(done[t], 0) << "thread " << t;
    }
}

}  // namespace
