/*
 * Fills the mysqld section of a my.ini from three fixed tables, one per usage profile, whose
 * columns are memory tiers. Control runs one way: the writer asks for the key list, the list
 * builder asks for the tier and reads that one column of the profile's table, and the writer then
 * puts the pairs into the file one at a time. Tier 0 gives an empty list, and an empty list leaves
 * the file untouched.
 */
#include "panel/core/config_writers/mysql_tuning.h"

#include <windows.h>

#include <stdexcept>

#include "panel/core/text/code_page.h"

namespace panel {

namespace {

// Older servers know the InnoDB memory pool; current ones refuse to start on
// an option they do not know. The "loose-" form is read by the ones that know
// it and skipped by the others.
constexpr const char* kMemPoolKey = "innodb_additional_mem_pool_size";
constexpr const char* kLooseMemPoolKey = "loose-innodb_additional_mem_pool_size";

// Tiers count from 1, so tier t is read from values[t - 1]. A row with fewer than seven
// initializers has nullptr in the rest, which drops the key in those tiers.
struct Row {
    const char* key;
    const char* values[7];  // per tier; nullptr: not written in that tier
};

// Each row fills all seven columns, so this profile writes the same fourteen keys in every tier.
const Row kProd[] = {
    {"table_cache", {"256", "256", "256", "256", "256", "256", "256"}},
    {"tmp_table_size", {"26M", "52M", "103M", "206M", "452M", "652M", "850M"}},
    {"thread_cache_size", {"8", "8", "8", "8", "8", "8", "8"}},
    {"myisam_max_sort_file_size", {"100G", "100G", "100G", "100G", "100G", "100G", "100G"}},
    {"myisam_sort_buffer_size", {"52M", "103M", "205M", "410M", "810M", "980M", "1250M"}},
    {"key_buffer_size", {"40M", "85M", "175M", "333M", "750M", "1250M", "1500M"}},
    {"read_buffer_size", {"64K", "64K", "64K", "64K", "64K", "64K", "64K"}},
    {"read_rnd_buffe", {"256K", "256K", "256K", "256K", "256K", "256K", "256K"}},
    {"sort_buffer_size", {"256K", "256K", "256K", "256K", "256K", "256K", "256K"}},
    {kMemPoolKey, {"2M", "2M", "7M", "7M", "10M", "12M", "13M"}},
    {"innodb_buffer_pool_size", {"72M", "165M", "339M", "339M", "666M", "666M", "880M"}},
    {"innodb_log_file_size", {"10M", "10M", "10M", "10M", "10M", "10M", "10M"}},
    {"innodb_thread_concurrency", {"10", "10", "10", "10", "10", "10", "10"}},
    {"query_cache_size", {"16M", "32M", "48M", "72M", "156M", "256M", "320M"}},
};

// Two rows have gaps: innodb_log_buffer_size begins at tier 4, and innodb_log_file_size is written
// in tier 3 only. A skipped key is not deleted, so a line the file already has for it stays.
const Row kDedi[] = {
    {"table_cache", {"256", "256", "256", "256", "256", "256", "256"}},
    {"tmp_table_size", {"47M", "93M", "185M", "320M", "320M", "640M", "1000M"}},
    {"thread_cache_size", {"8", "8", "8", "8", "8", "8", "8"}},
    {"myisam_max_sort_file_size", {"100G", "100G", "100G", "100G", "100G", "100G", "100G"}},
    {"myisam_sort_buffer_size", {"93M", "185M", "369M", "640M", "640M", "1250M", "1600M"}},
    {"key_buffer_size", {"76M", "157M", "318M", "650M", "650M", "1500M", "2000M"}},
    {"read_buffer_size", {"64K", "64K", "64K", "64K", "64K", "64K", "64K"}},
    {"read_rnd_buffe", {"256K", "256K", "256K", "256K", "256K", "256K", "256K"}},
    {"sort_buffer_size", {"256K", "256K", "256K", "256K", "256K", "256K", "256K"}},
    {kMemPoolKey, {"4M", "7M", "13M", "14M", "14M", "16M", "18M"}},
    {"innodb_log_buffer_size", {nullptr, nullptr, nullptr, "1M", "1M", "1M", "1M"}},
    {"innodb_buffer_pool_size", {"147M", "304M", "617M", "800M", "800M", "1200M", "1600M"}},
    {"innodb_log_file_size", {nullptr, nullptr, "10M", nullptr, nullptr, nullptr, nullptr}},
    {"innodb_thread_concurrency", {"10", "10", "10", "10", "10", "10", "10"}},
    {"query_cache_size", {"32M", "64M", "128M", "256M", "512M", "768M", "1000M"}},
};

// Five values per row match the highest tier that mysql_memory_tier gives "dev". Raising that
// limit needs new columns here, or the added tiers would write no keys.
const Row kDev[] = {
    {"table_cache", {"256", "256", "256", "256", "256"}},
    {"tmp_table_size", {"5M", "9M", "16M", "32M", "48M"}},
    {"thread_cache_size", {"8", "8", "8", "8", "8"}},
    {"myisam_max_sort_file_size", {"100G", "100G", "100G", "100G", "100G"}},
    {"myisam_sort_buffer_size", {"8M", "18M", "36M", "64M", "80M"}},
    {"key_buffer_size", {"8M", "11M", "11M", "22M", "32M"}},
    {"read_buffer_size", {"64K", "64K", "64K", "64K", "64K"}},
    {"read_rnd_buffe", {"256K", "256K", "256K", "256K", "256K"}},
    {"sort_buffer_size", {"212K", "212K", "212K", "212K", "256K"}},
    {kMemPoolKey, {"2M", "2M", "2M", "2M", "4M"}},
    {"innodb_log_buffer_size", {"1M", "1M", "1M", "1M", "1M"}},
    {"innodb_buffer_pool_size", {"8M", "18M", "36M", "72M", "96M"}},
    {"innodb_thread_concurrency", {"10", "10", "10", "10", "10"}},
    {"query_cache_size", {"4M", "6M", "10M", "16M", "24M"}},
};

}  // namespace

// The limits are exclusive upper bounds: 767 gives tier 1 and 768 gives tier 2. "dev" stops at 5
// whatever the size, so 16384 is tier 5 for "dev" but tier 6 for "prod" and "dedi". The profile
// name is compared with its case.
int mysql_memory_tier(const std::string& profile, unsigned long long mb) {
    const bool dev = profile == "dev";
    if (!dev && profile != "prod" && profile != "dedi") return 0;
    if (mb < 768) return 1;
    if (mb < 1536) return 2;
    if (mb < 3072) return 3;
    if (mb < 6144) return 4;
    if (dev || mb < 10336) return 5;
    if (mb < 20480) return 6;
    return 7;
}

IniKeyValues mysql_tuning_keys(const std::string& profile, unsigned long long mb) {
    const int tier = mysql_memory_tier(profile, mb);
    IniKeyValues keys;
    if (tier == 0) return keys;
    // The tables differ in length, so the parameter is generic: a reference to the array keeps its
    // size for the loop.
    auto take = [&](const auto& rows) {
        for (const Row& row : rows) {
            const char* value = row.values[tier - 1];
            if (!value) continue;
            // This compares pointers, not text. It works because the tables name the key through
            // kMemPoolKey itself; a row spelling the same name as a literal might not be
            // recognised and would keep the plain name.
            keys.emplace_back(row.key == kMemPoolKey ? kLooseMemPoolKey : row.key, value);
        }
    };
    if (profile == "prod") take(kProd);
    else if (profile == "dedi") take(kDedi);
    else take(kDev);
    // For "prod" with 4096 the tier is 4 and the index 3, so the list holds tmp_table_size 206M,
    // key_buffer_size 333M and, under its loose name, the memory pool at 7M.
    return keys;
}

void write_mysql_tuning(const std::wstring& my_ini, const std::string& profile, unsigned long long mb) {
    const IniKeyValues keys = mysql_tuning_keys(profile, mb);
    if (keys.empty()) return;
    // The narrow copy of the path serves only the exception text; the file calls use the wide
    // path.
    const std::string file = ToCodePage(my_ini, CP_ACP);
    auto fail = [&] { throw std::runtime_error("Cannot write " + file + "."); };
    // The plain name is what a current server refuses; its loose form replaces it.
    if (GetFileAttributesW(my_ini.c_str()) != INVALID_FILE_ATTRIBUTES &&
        !WritePrivateProfileStringW(L"mysqld", FromCodePage(kMemPoolKey, CP_ACP).c_str(), nullptr, my_ini.c_str()))
        fail();
    // Each pair is a separate write, so a failure ends the loop with the earlier keys already in
    // the file.
    for (const auto& [key, value] : keys) {
        if (!WritePrivateProfileStringW(L"mysqld", FromCodePage(key, CP_ACP).c_str(), FromCodePage(value, CP_ACP).c_str(),
                                        my_ini.c_str()))
            fail();
    }
}

}  // namespace panel
