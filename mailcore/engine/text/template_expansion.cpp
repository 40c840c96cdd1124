/*
 * Expands "~" codes in command and mailbox templates into a buffer of fixed size. The two public
 * functions pack their arguments into one template_values record, and a single routine walks the
 * template once, appending plain characters and inserted texts through a bounded writer. The
 * record's mailbox flag decides where the two kinds differ. The writer remembers an overflow, so
 * the result is either complete or reported as -1 with an emptied buffer.
 */
#include "mailcore/engine/text/template_expansion.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/random/core_random.h"
#include "common/text/text_lines.h"

namespace {

// Bounded writer over the caller's buffer. Once a piece does not fit, overflow stays set and later
// pieces are ignored, even short ones that would fit, so no text with a gap in it can arise.
struct output {
    char* text;
    size_t size;
    size_t length = 0;
    bool overflow = false;

    void add(const char* piece, size_t count) {
        if (overflow) return;
        // The >= keeps one byte for the NUL that expand writes at the end: with size 8 and length
        // 5, two more characters fit and three do not.
        if (length + count >= size) {
            overflow = true;
            return;
        }
        memcpy(text + length, piece, count);
        length += count;
    }
    void add(const char* piece) { add(piece, strlen(piece)); }
    void add(char c) { add(&c, 1); }
};

// What the two template kinds fill in. Command templates know a file path
// and a user; mailbox templates three texts, a user and a number.
struct template_values {
    // Selects the template kind; ~B, ~C and ~T insert nothing when it is false.
    bool mailbox;
    const char* file_path;  // ~F and ~X of a command; text C of a mailbox (~C, ~X)
    const char* text_t;
    const char* text_f;
    const char* user_name;
    unsigned long number;
};

// Inserted texts go straight to the output and are not scanned again, so a user name containing
// "~A" appears literally. A null file path or user name inserts nothing.
int expand(char* out, size_t size, const char* text, const template_values& values) {
    if (!out || size == 0) return -1;
    const char* file_path = values.file_path;
    const char* user_name = values.user_name;
    output result{out, size};
    for (const char* p = text; *p && !result.overflow; ++p) {
        if (*p != '~') {
            result.add(*p);
            continue;
        }
        char selector = static_cast<char>(toupper(static_cast<unsigned char>(p[1])));
        // Leaving here keeps p from stepping onto the NUL, which the loop's own ++p would then
        // pass.
        if (selector == '\0') break;
        ++p;
        switch (selector) {
        case '%': {
            const char* name_start = p + 1;
            const char* name_end = strchr(name_start, '%');
            std::string name = name_end ? std::string(name_start, name_end) : std::string(name_start);
            if (values.mailbox && name.size() > 31) name.resize(31);
            for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            // An unset variable inserts nothing and does not fail the expansion.
            if (const char* value = getenv(name.c_str())) result.add(value);
            // p must rest on the last character consumed, because the loop advances it once more.
            // With no closing "%" that is the template's last character; for a bare "~%" it is the
            // "%" itself, so the loop then meets the NUL.
            p = name_end ? name_end : name_start + strlen(name_start) - 1;
            break;
        }
        case '8':
        case 'U':
            // strnlen stops at 8, so "administrator" gives "administ" and "ann" stays "ann".
            if (user_name) result.add(user_name, strnlen(user_name, 8));
            break;
        case 'A':
            result.add(base_directory());
            break;
        case 'D': {
            char digits[8];
            snprintf(digits, sizeof digits, "%04X", random_below(65535));
            result.add(digits);
            break;
        }
        case 'B':
            if (values.mailbox) {
                char digits[16];
                snprintf(digits, sizeof digits, "%lX", values.number);
                result.add(digits);
            }
            break;
        case 'C':
            if (values.mailbox && file_path) result.add(file_path);
            break;
        case 'T':
            if (values.mailbox && values.text_t) result.add(values.text_t);
            break;
        case 'F': {
            const char* inserted = values.mailbox ? values.text_f : file_path;
            if (inserted) result.add(inserted);
            break;
        }
        case 'N':
            if (user_name) result.add(user_name);
            break;
        case 'X':
            if (file_path) result.add(file_name_part(file_path));
            break;
        case 'Y': {
            packed_date now;
            get_packed_date(&now);
            char date[80];
            format_date_line(date, sizeof date, &now, true);
            // The date line contains blanks; the quotes keep it together as one argument of the
            // command.
            if (!values.mailbox) result.add('"');
            result.add(date);
            if (!values.mailbox) result.add('"');
            break;
        }
        case '~':
            result.add('~');
            break;
        default:
            // "~3" stays "~3", while "~Q" vanishes. The digit 8 has its own case above and does
            // not get here.
            if (selector >= '0' && selector <= '9') {
                result.add('~');
                result.add(selector);
            }
            break;
        }
    }
    if (result.overflow) {
        out[0] = '\0';
        return -1;
    }
    out[result.length] = '\0';
    return static_cast<int>(result.length);
}

}  // namespace

int expand_command_template(char* out, size_t size, const char* command_template, const char* file_path,
                            const char* user_name) {
    return expand(out, size, command_template, template_values{false, file_path, nullptr, nullptr, user_name, 0});
}

int expand_mailbox_template(char* out, size_t size, const char* mailbox_template, const char* text_c,
                            const char* text_t, const char* text_f, const char* user_name, unsigned long number) {
    return expand(out, size, mailbox_template, template_values{true, text_c, text_t, text_f, user_name, number});
}
