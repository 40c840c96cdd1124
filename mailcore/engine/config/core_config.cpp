/*
 * Keeps the one settings record of the process and takes it to its defaults or empties it.
 * Defaulting and freeing both walk the keyword tables, so a number or text field is covered only
 * if a table names it, while the five lists are handled by name. The first current_core_config or
 * reset_core_config sets up the lists, and load_core_config resets the record before it reads the
 * file. Releasing leaves g_initialised set, so a later reset clears the lists instead of
 * initialising them again.
 */
#include "mailcore/engine/config/core_config.h"

#include <atomic>

#include "mailcore/engine/config/config_alloc_ids.h"
#include "mailcore/engine/config/config_keywords.h"
#include "mailcore/engine/memory/tracked_alloc.h"

namespace {

core_config g_config;
bool g_initialised = false;
std::atomic<bool> g_changed{false};

void set_defaults(core_config& config, config_section section) {
    int count = 0;
    const config_keyword* keywords = config_keywords(section, &count);
    for (int i = 0; i < count; ++i) {
        const config_keyword& keyword = keywords[i];
        switch (keyword.kind) {
        case KW_NUMBER:
        case KW_MINUTES:
            *keyword_number(config, keyword) = keyword.default_number;
            break;
        case KW_TEXT:
        case KW_UPPER_TEXT: {
            char** text = keyword_text(config, keyword);
            // The field must be null or a tracked copy here, because the old text is freed before
            // the default is stored; the zeroed record of the first reset meets this.
            tracked_free(*text);
            *text = nullptr;
            if (keyword.default_text) *text = tracked_strdup(keyword.default_text, kConfigTextAlloc);
            break;
        }
        case KW_IGNORED:
        // The list is emptied by reset_core_config itself.
        case KW_SECONDARY_QUEUE:
            break;
        }
    }
}

void free_texts(core_config& config, config_section section) {
    int count = 0;
    const config_keyword* keywords = config_keywords(section, &count);
    for (int i = 0; i < count; ++i) {
        if (keywords[i].kind != KW_TEXT && keywords[i].kind != KW_UPPER_TEXT) continue;
        char** text = keyword_text(config, keywords[i]);
        tracked_free(*text);
        *text = nullptr;
    }
}

}  // namespace

core_config& current_core_config() {
    if (!g_initialised) reset_core_config();
    return g_config;
}

void reset_core_config() {
    // Only the first call zeroes the record: doing it later would lose the pointers to texts and
    // list entries before they were freed.
    if (!g_initialised) {
        g_config = core_config{};
        dlist_init(&g_config.secondary_queues, sizeof(secondary_queue_entry), LIST_COPY_INLINE, 0);
        dlist_init(&g_config.groups, sizeof(group_entry), LIST_COPY_INLINE, 0);
        dlist_init(&g_config.domains, sizeof(key_value_entry), LIST_COPY_INLINE, 0);
        dlist_init(&g_config.rewrites, sizeof(key_value_entry), LIST_COPY_INLINE, 0);
        dlist_init(&g_config.policy_tasks, sizeof(policy_task), LIST_COPY_INLINE, 0);
        g_initialised = true;
    }
    for (config_section section : {SECTION_GENERAL, SECTION_TOLVANE, SECTION_STATISTICS}) {
        set_defaults(g_config, section);
    }
    dlist_clear(&g_config.secondary_queues);
    dlist_clear(&g_config.groups);
    dlist_clear(&g_config.domains);
    dlist_clear(&g_config.rewrites);
    dlist_clear(&g_config.policy_tasks);
}

void release_core_config() {
    if (!g_initialised) return;
    for (config_section section : {SECTION_GENERAL, SECTION_TOLVANE, SECTION_STATISTICS}) {
        free_texts(g_config, section);
    }
    dlist_clear(&g_config.secondary_queues);
    dlist_clear(&g_config.groups);
    dlist_clear(&g_config.domains);
    dlist_clear(&g_config.rewrites);
    dlist_clear(&g_config.policy_tasks);
}

void set_core_config_changed(bool changed) { g_changed = changed; }
bool core_config_changed() { return g_changed; }
