// A mail system in a scratch folder: a mailbox tree with users, an alias
// file, a synonym file and the [Domains] entries the classification reads.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mailcore/engine/addresses/alias_file.h"
#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/addresses/synonym_file.h"
#include "common/text/case_fold.h"
#include "mailcore/engine/users/builtin_users.h"
#include "tests/support/test_support.h"

namespace addresstest {

// A sorted record file: the header text, then one record per entry with
// its two fields filled.
template <typename Record, size_t KeySize, size_t ValueSize>
std::string record_file_bytes(std::vector<std::pair<std::string, std::string>> entries, const char* title,
                              char (Record::*key)[KeySize], char (Record::*value)[ValueSize]) {
    // Callers may list entries in whatever order reads best. The sort ignores case because a
    // bisecting search needs the file in the order it compares by.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return compare_text_nocase(a.first.c_str(), b.first.c_str()) < 0; });
    // The first 128 bytes are the header: the title without its terminator, then zeros.
    // alias_names starts reading at the same offset, so the two must change together.
    std::string bytes(128, '\0');
    std::memcpy(bytes.data(), title, std::strlen(title));
    for (const auto& [k, v] : entries) {
        // The record starts zeroed and at most size - 1 characters are copied, so both fields stay
        // terminated. Longer text is cut without notice.
        Record r{};
        std::strncpy(r.*key, k.c_str(), KeySize - 1);
        std::strncpy(r.*value, v.c_str(), ValueSize - 1);
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
}

inline std::string alias_file_bytes(std::vector<std::pair<std::string, std::string>> entries) {
    return record_file_bytes(std::move(entries), "v1.0 Tolvane Alias File.", &alias_record::alias, &alias_record::value);
}

inline std::string synonym_file_bytes(std::vector<std::pair<std::string, std::string>> entries) {
    return record_file_bytes(std::move(entries), "", &synonym_record::synonym, &synonym_record::target);
}

// Aliases in file order.
inline std::vector<std::string> alias_names(const std::string& path) {
    std::string bytes = testsupport::read_file(path);
    std::vector<std::string> names;
    // Stepping by whole records leaves out a partial one at the end. The name is read from the
    // record's first byte, so this relies on alias being the first field.
    for (size_t at = 128; at + sizeof(alias_record) <= bytes.size(); at += sizeof(alias_record))
        names.emplace_back(bytes.c_str() + at);
    return names;
}

// Each test gets its own folder and its own copy of the settings. Changing the copy has no effect
// until apply() hands it over.
class MailSystem : public testing::Test {
protected:
    testsupport::ScratchDir dir{"addr"};
    local_mail_settings settings;

    void SetUp() override {
        CreateDirectoryA(dir.file("MAIL").c_str(), nullptr);
        settings.myname = "local.dom";
        settings.newmail_path = dir.file("MAIL\\~N");
        settings.alias_file = dir.file("ALIAS.TOL");
        settings.synonym_file = dir.file("SYNONYM.TOL");
        settings.postmaster = "info";
        settings.domains = {{"", "local.dom"}, {"DM=mailhost/info", "dm.dom"}, {"Daemon:spam.dll", "daemon.dom"}};
        settings.groups = {{"staff", "grouphost", "\\\\server\\staff"}};
        set_local_mail_settings(settings);
        // Users are unloaded here and again in TearDown, so that a list read from one test's
        // folder does not answer for the next.
        unload_builtin_users();
    }
    void TearDown() override {
        unload_builtin_users();
        set_local_mail_settings(local_mail_settings{});
    }
    void apply() { set_local_mail_settings(settings); }

    // Without a line only the mailbox folder is made. With one, the users file is read and written
    // back with the line added, so earlier users stay.
    void add_user(const std::string& name, const std::string& line = "") {
        CreateDirectoryA(dir.file("MAIL\\" + name).c_str(), nullptr);
        if (!line.empty()) {
            std::string users = testsupport::read_file(dir.file("MAIL\\ZEPHML.USR"));
            testsupport::write_file(dir.file("MAIL\\ZEPHML.USR"), users + line + "\n");
        }
    }
};

}  // namespace addresstest
