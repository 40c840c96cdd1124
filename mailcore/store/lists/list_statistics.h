// Each list's counters in the core's "Mailing lists" statistics section,
// made on first use under the list's name.
#pragma once

enum list_statistic {
    LIST_STAT_POSTINGS,           // "%s - postings", counts
    LIST_STAT_TOO_LARGE,          // "%s - msg too large", counts
    LIST_STAT_MODERATION_ERROR,   // "%s - moderation errors", set to 1
    LIST_STAT_RESTRICTION_ERROR,  // "%s - restriction errors", set to 1
};

void raise_list_statistic(const char* list_name, list_statistic which);
