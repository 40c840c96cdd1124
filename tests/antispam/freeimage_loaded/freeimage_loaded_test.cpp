/*
 * Reads image attributes directly and through PreprocessMessage, using a test FreeImage.dll that
 * loads only text such as "FAKEIMG 640 480 24" (width, height, bits per pixel). The DLL counts its
 * open streams and bitmaps, and the tests ask for that count after successful and failed reads, so
 * a missed release shows as a number above zero.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "antispam/bayes/bayes_engine.h"
#include "antispam/lib/transfer_codings.h"
#include "antispam/preprocess/host_folder.h"
#include "antispam/preprocess/image_attributes.h"
#include "antispam/preprocess/message_preprocess.h"

namespace {

using namespace skorvel;

// GetModuleHandleW finds only a DLL that is already loaded, so expecting 0 also proves that the
// code under test loaded this one: without it, or without the export, the result is -1.
long live_objects() {
    HMODULE library = GetModuleHandleW((HostProgramFolder() + L"\\FreeImage.dll").c_str());
    if (!library) return -1;
    auto count = reinterpret_cast<LONG (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "standin_live_objects")));
    return count ? count() : -1;
}

TEST(FreeImageRoad, AttributesComeFromTheLibraryWhenItIsThere) {
    TImageAttributes a;
    ASSERT_TRUE(ReadImageAttributes("FAKEIMG 640 480 24", "x.bin", a));
    EXPECT_EQ(a.format + " " + std::to_string(a.bitsPerPixel) + " " + std::to_string(a.width) + " " +
                  std::to_string(a.height),
              "PNG 24 640 480");
    EXPECT_EQ(live_objects(), 0);  // stream and bitmap released

    // The data gives no type: the file name does.
    ASSERT_TRUE(ReadImageAttributes("junk FAKEIMG 1 2 8", "picture.FAKE", a));
    EXPECT_EQ(a.width, 1u);
    // Nothing identified, or identified but not loadable: no attributes, nothing left open.
    EXPECT_FALSE(ReadImageAttributes("junk FAKEIMG 1 2 8", "picture.bin", a));
    // The leading marker identifies the format, but no numbers follow, so loading returns null
    // after the stream was opened.
    EXPECT_FALSE(ReadImageAttributes("FAKEIMG broken", "x.bin", a));
    EXPECT_EQ(live_objects(), 0);
    // A real PNG is the library's business now: the stand-in knows none.
    EXPECT_FALSE(ReadImageAttributes(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'), "a.png", a));
}

TEST(FreeImageRoad, ImageTokensOfAMessage) {
    const std::string message =
        "From: a@b\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n"
        "--B\r\nContent-Type: image/png; name=a.png\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Base64Encode("FAKEIMG 3000 2000 32") + "\r\n--B--\r\n";
    TMyStringList work;
    work.SetText(message);
    TQuickHashStrings bag;
    TSkorvelSettings settings;
    // TokenizeMessage is not run, so the bag must hold exactly the four image tokens.
    PreprocessMessage(settings, work, bag);
    std::map<std::string, int> tokens;
    for (int i = 0; i < bag.Count(); i++) tokens[bag.BagItem(i)->text] = bag.BagItem(i)->count;
    EXPECT_EQ(tokens, (std::map<std::string, int>{{"it*PNG", 1}, {"ib*32", 1}, {"iw*3000", 1}, {"ih*2000", 1}}));
    EXPECT_EQ(live_objects(), 0);
}

}  // namespace
