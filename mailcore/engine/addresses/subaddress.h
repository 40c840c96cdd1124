// "+" sub-addresses (AUTOADDRESS bit 0x80): "name+tag@host" reaches "name@host".
#pragma once

// Copies address into out (size bytes) without the "+" and what follows it
// in the local part (up to the "@", or to the end without one). 1 when
// something was removed, 0 when the local part has no "+".
int strip_subaddress(char* out, int size, const char* address);

// search(out, address); when it finds nothing and the sub-address option is
// on, search again without the tag. Whatever the search answers otherwise
// (a transient -255 included) is returned as it is.
typedef int (*address_search)(char* out, const char* address);
int search_with_subaddress(address_search search, char* out, const char* address);
