// Call-site numbers of the configuration's allocations.
#pragma once

#include "mailcore/engine/memory/tracked_alloc.h"

constexpr alloc_id kConfigTextAlloc = 900;     // keyword texts
constexpr alloc_id kConfigEntryAlloc = 901;    // groups, domains, rewrites, secondary queues
constexpr alloc_id kPolicyTaskAlloc = 902;     // policy tasks
