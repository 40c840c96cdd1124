/*
 * Gives a configuration test its own base directory, a captured console and a text form of the
 * loaded settings. A ConfigDirectory sets this up, the test copies in a fixture and loads it, then
 * compares dump_core_config and take_console with the expected text. The destructor puts the
 * engine's global state back.
 */
#include "config_test_support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "mailcore/engine/config/config_keywords.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/console/core_console.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"

namespace {

// Global because capture receives nothing but the text. Two ConfigDirectory objects alive together
// would mix their output.
std::string g_console;

void capture(const char* text) { g_console += text; }

std::string program_folder_file(const std::string& name) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

}  // namespace

std::string dump_core_config() {
    core_config& config = current_core_config();
    std::string out;
    char line[512];
    for (config_section section : {SECTION_GENERAL, SECTION_TOLVANE, SECTION_STATISTICS}) {
        int count = 0;
        const config_keyword* keywords = config_keywords(section, &count);
        for (int i = 0; i < count; ++i) {
            const config_keyword& keyword = keywords[i];
            switch (keyword.kind) {
            case KW_NUMBER:
            case KW_MINUTES:
                snprintf(line, sizeof line, "%s=%d\n", keyword.name, *keyword_number(config, keyword));
                break;
            case KW_TEXT:
            case KW_UPPER_TEXT: {
                const char* text = *keyword_text(config, keyword);
                snprintf(line, sizeof line, "%s=%s\n", keyword.name, text ? text : "<none>");
                break;
            }
            default:
                // Goes on to the next keyword; a mere break would append the previous line again.
                continue;
            }
            out += line;
        }
    }
    for (list_node* node = config.secondary_queues.first; node; node = node->next) {
        out += "secondary " +
               std::string(static_cast<secondary_queue_entry*>(dlist_element(&config.secondary_queues, node))->directory) +
               "\n";
    }
    for (list_node* node = config.groups.first; node; node = node->next) {
        auto* group = static_cast<group_entry*>(dlist_element(&config.groups, node));
        out += std::string("group ") + group->name + " host=" + group->host + " path=" + group->path + "\n";
    }
    for (auto [name, list] : {std::pair{"domain", &config.domains}, std::pair{"rewrite", &config.rewrites}}) {
        for (list_node* node = list->first; node; node = node->next) {
            auto* entry = static_cast<key_value_entry*>(dlist_element(list, node));
            // The brackets make blanks at either end visible.
            out += std::string(name) + " [" + entry->key + "] -> [" + entry->value + "]\n";
        }
    }
    return out;
}

ConfigDirectory::ConfigDirectory() : dir_("config") {
    set_base_directory(dir_.path().c_str());
    g_console.clear();
    set_core_console_sink(capture);
    // EXPECT, because ASSERT returns from the function and cannot be used in a constructor.
    EXPECT_EQ(open_resource_file(program_folder_file("TOLVANE.DAT").c_str(), 1, nullptr), 1);
}

ConfigDirectory::~ConfigDirectory() {
    close_resource_file(nullptr);
    set_core_console_sink(nullptr);
    set_core_config_changed(false);
    reset_core_config();
}

void ConfigDirectory::use_fixture(const std::string& name) const {
    // A failure here leaves only this function, and the calling test runs on.
    ASSERT_TRUE(testsupport::write_file(ini_path(), testsupport::read_file(testsupport::data_path(name))));
}

std::string ConfigDirectory::take_console() {
    std::string text;
    // The swap also empties g_console, so the next call returns only newer text.
    text.swap(g_console);
    return text;
}
