// How the system reads line ends in mail text, in every program that reads
// a message: delivery, which decides which header fields reach a mailbox,
// and the store, which trusts some of those fields. Both must cut lines at
// the same places, or a field delivery saw as harmless text becomes a field
// the store obeys ("X-ZF\rFlags: ..." is one line to a reader that keeps a
// bare CR, "X-ZFFlags: ..." to one that drops it).
//
// The rule: LF ends a line, CR LF ends a line, and a CR on its own ends a
// line. Bytes are fed one at a time, so a reader needs no look-ahead: a CR
// ends its line at once, and an LF that comes straight after it belongs to
// the same line end.
#pragma once

class line_end_rule {
public:
    enum kind {
        LINE_BYTE,  // a byte of the line
        LINE_END,   // the line ends here
        LINE_NONE,  // the LF of a CR LF: nothing
    };

    kind take(unsigned char c) {
        bool after_cr = after_cr_;
        after_cr_ = c == '\r';
        if (c == '\r') return LINE_END;
        if (c == '\n') return after_cr ? LINE_NONE : LINE_END;
        return LINE_BYTE;
    }
    // After a seek: the next byte starts afresh.
    void reset() { after_cr_ = false; }
    bool after_cr() const { return after_cr_; }
    void set_after_cr(bool value) { after_cr_ = value; }

private:
    bool after_cr_ = false;
};

// Header field names compare byte by byte in ASCII, ignoring case. No
// locale's collation may decide a name: one that ignores a soft hyphen or
// folds a foreign letter would let "X-ZF\xADFlags" pass delivery's check
// and then match in the store.
inline bool same_field_name(const char* a, unsigned long a_length, const char* b, unsigned long b_length) {
    if (a_length != b_length) return false;
    for (unsigned long i = 0; i < a_length; i++) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}
