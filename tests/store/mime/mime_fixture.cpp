/*
 * Gives the MIME tests their common ground: the resource file opened, the base directory set to
 * the program's folder, and caches released on both sides of each case.
 */
#include "mime_fixture.h"

#include <windows.h>

#include <cstdio>

#include "common/crypto/md5.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"
#include "mailcore/store/mime/charset_tables.h"
#include "mailcore/store/mime/mime_header.h"

std::string program_folder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    // The result has no trailing separator, so callers add their own backslash.
    return folder.substr(0, folder.find_last_of("\\/"));
}

std::string md5_of(const std::string& bytes) {
    md5_context context;
    md5_init(&context);
    md5_update(&context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint8_t digest[16];
    md5_final(digest, &context);
    char hex[33];
    // Each call writes two digits and a terminator that the next one overwrites; the last lands at
    // index 32.
    for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

void MimeTest::SetUp() {
    // A fatal assertion, since without the resource file the test body must not run.
    ASSERT_EQ(open_resource_file((program_folder() + "\\TOLVANE.DAT").c_str(), 1, nullptr), 1);
    set_base_directory(program_folder().c_str());
    release_charset_tables();
}

void MimeTest::TearDown() {
    release_charset_tables();
    release_mime_vocabularies();
    close_resource_file(nullptr);
}

std::string MimeTest::make(const std::string& name, const std::string& bytes) {
    std::string path = dir.file(name);
    EXPECT_TRUE(testsupport::write_file(path, bytes));
    return path;
}
