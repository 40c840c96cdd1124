// "+" sub-addresses (AUTOADDRESS bit 0x80): "name+tag@host" reaches "name@host".
#pragma once

// Copies address into out (size bytes) without the "+" and what follows it
// in the local part (up to the "@", or to the end without one). 1 when
// something was removed, 0 when the local part has no "+".
int strip_subaddress(char* out, int size, const char* address);
