// Small object types the object-interface tests register: a "Book" record
// with text, numeric and binary attributes, a "Shelf" container of books with
// commit and cancel, and stackable "Layer" definitions that show which
// implementation a call reaches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/object_interface.h"

struct book {
    char title[64];
    uint32_t pages;
    int32_t rating;
    uint8_t cover[40];
    uint32_t cover_length;
};

struct shelf {
    std::vector<oif_handle> books;
    int commits = 0;
    int cancels = 0;
};

// Registers the types once per process (and starts the interface).
void register_sample_types();
extern int32_t book_index;
extern int32_t shelf_index;
extern int32_t layer_index;
extern int32_t layer_base_index;  // a layer to stack the others over
extern int32_t silent_layer_index;  // stacks without any attribute method
extern int book_disposals;

// A new, unlinked book.
oif_handle new_book(const char* title, uint32_t pages = 0);
std::string text_attribute(oif_handle handle, const char* name);
