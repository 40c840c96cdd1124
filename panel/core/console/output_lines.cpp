/*
 * Splits a byte stream into lines, carrying an unfinished line and a just-seen CR over from one
 * Feed call to the next.
 */
#include "panel/core/console/output_lines.h"

namespace panel {

void OutputLines::Feed(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        char c = bytes[i];
        if (after_cr_) {
            after_cr_ = false;
            if (c == '\n') continue;  // the LF of a CR LF pair
        }
        if (c == '\r' || c == '\n') {
            // The line goes out at the CR itself, so "a\r" followed by "\nb" in the next piece
            // yields "a" once, with no empty line after it.
            after_cr_ = c == '\r';
            sink_(pending_);
            pending_.clear();
        } else {
            pending_ += c;
        }
    }
}

void OutputLines::Finish() {
    if (!pending_.empty()) sink_(pending_);
    pending_.clear();
    after_cr_ = false;
}

}  // namespace panel
