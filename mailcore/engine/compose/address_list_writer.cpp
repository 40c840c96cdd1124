#include <cstring>

#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/store/headers/addresses.h"

namespace {
constexpr int kElementSize = 252;
constexpr size_t kLineAddresses = 75;
}  // namespace

void write_address_list(FILE* stream, const char* list) {
    if (!stream) return;
    size_t on_line = 0;
    int position = 0;
    bool first = true;
    while (list && list[position]) {
        char element[kElementSize];
        int next = next_address_in_list(element, list, position);
        if (next <= position) break;  // an element too long to be an address
        position = next;
        // A line break inside an element would start a header line of its own.
        for (char* at = element; *at; ++at)
            if (*at == '\r' || *at == '\n') *at = ' ';
        size_t length = strlen(element);
        if (!length) continue;
        if (!first) {
            if (on_line + length > kLineAddresses) {
                fputs(",\n ", stream);
                on_line = 0;
            } else {
                fputs(", ", stream);
            }
        }
        fputs(element, stream);
        on_line += length;
        first = false;
    }
    fputc('\n', stream);
}
