// The program that hosts the object interface exports it by name: every
// name of the export list resolves in the running program, the hub carries
// the same entry points, and a separately built module registers and uses a
// definition through the names alone.
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_types.h"

namespace {

std::vector<std::string> exported_names() {
    std::ifstream def(OIF_EXPORTS_DEF);
    std::vector<std::string> names;
    bool in_exports = false;
    for (std::string line; std::getline(def, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line == "EXPORTS") {
            in_exports = true;
        } else if (in_exports) {
            names.push_back(line.substr(line.find_first_not_of(' ')));
        }
    }
    return names;
}

void* exported(const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name));
}

TEST(ObjectExports, EveryListedNameResolvesInTheHostProgram) {
    auto names = exported_names();
    ASSERT_GE(names.size(), 52u);
    for (const auto& name : names) EXPECT_NE(exported(name.c_str()), nullptr) << name;
}

TEST(ObjectExports, TheHubHoldsTheExportedEntryPoints) {
    oif_hub* hub = oif_get_hub();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->version, 0x10005u);
    EXPECT_EQ(reinterpret_cast<void*>(hub->oif_new), exported("oif_new"));
    EXPECT_EQ(reinterpret_cast<void*>(hub->oif_do_method), exported("oif_do_method"));
    EXPECT_EQ(reinterpret_cast<void*>(hub->oif_register), exported("oif_register"));
    EXPECT_EQ(reinterpret_cast<void*>(hub->oif_is_valid), exported("oif_is_valid"));
    oif_free_hub(hub);
}

TEST(ObjectExports, ALoadedModuleRegistersAndUsesADefinitionByName) {
    register_sample_types();
    std::string dll = TEST_MODULE_DIR "\\oif_client.dll";
    HMODULE module = LoadLibraryA(dll.c_str());
    ASSERT_NE(module, nullptr) << dll;
    auto run = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "run_oif_client")));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run(), 0);

    // The module's definition serves the host as well. The module stays
    // loaded: its methods are registered.
    oif_handle counter = 0;
    ASSERT_EQ(oif_new("ClientCounter", nullptr, &counter, 0), OIF_OK);
    EXPECT_EQ(oif_set_attribute_int(counter, "Count", 41), OIF_OK);
    EXPECT_EQ(oif_get_attribute_int(counter, "Count"), 41);
    EXPECT_EQ(oif_dispose_handle(counter), OIF_OK);
}

}  // namespace
