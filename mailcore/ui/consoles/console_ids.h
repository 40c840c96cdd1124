// Allocation ids of the consoles' blocks (they show in TOLVANE.UMR).
#pragma once

#include "mailcore/engine/memory/tracked_alloc.h"

constexpr alloc_id ALLOC_CONSOLE_RECORD = 13500;
constexpr alloc_id ALLOC_CONSOLE_LINE = 13501;
constexpr alloc_id ALLOC_CONSOLE_LINE_NODE = 13502;
constexpr alloc_id ALLOC_CONSOLE_SUBCONSOLE_NODE = 13503;
