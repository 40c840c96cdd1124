// The queries a "_global" search takes: terms separated by ",", each a field
// (NAME or TYPE), an operator ("=" equals, "#" contains, both without regard
// to case) and a value. A definition matches when any term matches; a term
// without an operator matches nothing.
#pragma once

#include "mailcore/engine/objects/oif_records.h"

bool global_query_matches(const char* query, const oif_definition* definition);
