#include "mailcore/engine/console/console_print.h"

#include "mailcore/engine/objects/object_interface.h"

namespace {

constexpr size_t PRINT_LIMIT = 1024;

}  // namespace

int print_on_console(oif_handle console, const char* text, size_t length) {
    int all = 1;
    while (length) {
        size_t piece = length;
        if (piece > PRINT_LIMIT) {
            piece = PRINT_LIMIT;
            for (size_t i = PRINT_LIMIT; i > PRINT_LIMIT / 2; --i) {
                if (text[i - 1] == '\n') {
                    piece = i;
                    break;
                }
            }
        }
        if (oif_do_method(console, "Print", const_cast<char*>(text), static_cast<int32_t>(piece), nullptr, 0) != OIF_OK) {
            all = 0;
        }
        text += piece;
        length -= piece;
    }
    return all;
}
