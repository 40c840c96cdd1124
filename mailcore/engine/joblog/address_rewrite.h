// Preparation of a non-local recipient before it joins the outgoing job:
// BITNET addresses go through the relay host (BITNETHOST), and the
// [Rewrite] list qualifies bare host names or replaces whole domains.
#pragma once

// Rewrites address in place; the result always ends within size bytes.
void rewrite_address(char* address, int size);
