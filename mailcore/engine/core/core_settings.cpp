#include "mailcore/engine/core/core_settings.h"

#include <cstring>

namespace {

constexpr alloc_id ALLOC_CORE_SETTINGS = 9201;

core_run_settings settings = default_core_run_settings();
list_header rewrites{nullptr, nullptr, 0, sizeof(rewrite_rule), 0, LIST_COPY_INLINE};
list_header secondary{nullptr, nullptr, 0, CORE_PATH_SIZE, 0, LIST_COPY_INLINE};

}  // namespace

core_run_settings default_core_run_settings() {
    core_run_settings s{};
    s.logwidth = 30;
    s.poll = 10;
    s.maxhops = 30;
    s.twopasses = 1;
    s.maint_hour = 2;
    s.dsn_time[0] = 10800;
    s.dsn_time[1] = 86400;
    s.dsn_time[2] = 259200;
    s.alert_flags = 3;
    s.alert_interval = 720;
    return s;
}

void core_configure(const core_run_settings& next, const rewrite_rule* rules, int rule_count,
                    const char* const* queues, int queue_count) {
    settings = next;
    if (settings.poll < 1) settings.poll = 1;
    if (settings.logwidth < 1) settings.logwidth = 30;
    dlist_clear(&rewrites);
    dlist_init(&rewrites, sizeof(rewrite_rule), LIST_COPY_INLINE, 0);
    for (int i = 0; rules && i < rule_count; ++i) dlist_append(&rewrites, &rules[i], ALLOC_CORE_SETTINGS);
    dlist_clear(&secondary);
    dlist_init(&secondary, CORE_PATH_SIZE, LIST_COPY_INLINE, 0);
    for (int i = 0; queues && i < queue_count; ++i) {
        char path[CORE_PATH_SIZE] = {};
        std::strncpy(path, queues[i], CORE_PATH_SIZE - 1);
        dlist_append(&secondary, path, ALLOC_CORE_SETTINGS);
    }
}

const core_run_settings& current_core_run_settings() { return settings; }
const list_header& current_rewrite_rules() { return rewrites; }
const list_header& current_secondary_queues() { return secondary; }
