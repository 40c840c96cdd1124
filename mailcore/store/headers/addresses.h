// RFC 822 address texts: the bare address, the display name and the next
// element of an address list. Every routine writes into the caller's buffer.
#pragma once

// The bare address of an address text (the first one of a list), at most
// size-1 characters; 1, or 0 with an empty out for an unbalanced quote or
// comment or a list text over 511 characters.
int extract_address(char* out, const char* text, int size);

// Copies the list element that starts at position into out (251 bytes at
// least) and returns the position where the next one starts (the text's end
// when none); an element over 250 characters gives an empty out and 0.
int next_address_in_list(char* out, const char* list, int position);

// The display name: the quoted phrase, else the first comment, else the text
// without its angle-bracket address; at most size-1 characters. Returns out.
char* extract_display_name(char* out, const char* text, int size);
