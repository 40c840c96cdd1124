/*
 * Counts one event for a list by finding or making its counter, named after the list, in the
 * shared statistics section and then passing it 1.
 */
#include "mailcore/store/lists/list_statistics.h"

#include <cstdio>

#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/statistics/statistics_store.h"

void raise_list_statistic(const char* list_name, list_statistic which) {
    // Indexed by the list_statistic value, so the order here must stay that of the enum.
    static const char* const kFormats[] = {"%s - postings", "%s - msg too large", "%s - moderation errors",
                                           "%s - restriction errors"};
    bool counts = which == LIST_STAT_POSTINGS || which == LIST_STAT_TOO_LARGE;
    char name[128];
    std::snprintf(name, sizeof name, kFormats[which], list_name);
    int32_t counter = stats_add_counter(list_statistics_section(), name, 0, STATS_NUMBER, 4,
                                        STATS_REUSE | (counts ? uint32_t{STATS_ADD} : 0u));
    if (counter) stats_set_text(counter, 1);
}
