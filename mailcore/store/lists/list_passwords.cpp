/*
 * Makes pronounceable random passwords and checks a text against one of the three passwords a list
 * can have. Generation joins random picks from three syllable tables into groups until a target
 * number of bits is reached, and gives up as soon as a draw fails. The check selects the setting
 * by kind, then compares the text with the setting itself or with the lines of the file it names,
 * holding the list table's lock while it does so.
 */
#include "mailcore/store/lists/list_passwords.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/random/secure_random.h"
#include "common/text/case_fold.h"
#include "common/text/text_lines.h"
#include "mailcore/store/lists/list_table.h"

namespace {

// The lengths of the three tables (56, 51 and 38) are written out again in generate_list_password;
// whoever adds or removes a syllable must change them there too.
const char* const kFirst[] = {"In",  "Un",  "On",  "An",  "En",  "Il",  "Ul",  "Ol",  "Al",  "El",  "Fe",  "De",
                              "Be",  "Re",  "Con", "Can", "Sin", "Mis", "Dis", "For", "Or",  "Vol", "Pal", "Pas",
                              "Bis", "Bin", "Tar", "Sol", "Per", "Cor", "Tor", "Tar", "Qua", "Zin", "Her", "Bel",
                              "Ely", "Yal", "Ye",  "Jan", "Gen", "Arn", "Hel", "Pol", "Pal", "Del", "Car", "Nil",
                              "Ac",  "Syl", "Pro", "Nor", "Im",  "Col", "Fin", "Ter"};
const char* const kSecond[] = {"fes", "fer", "mid", "dan", "gib", "ret", "typ", "lop", "pod", "fit", "tes",
                               "fid", "kov", "plo", "zam", "hip", "bil", "mog", "sut", "myn", "gyr", "lun",
                               "wig", "rag", "tog", "tap", "dal", "ick", "ach", "iph", "imp", "arm", "ert",
                               "alg", "poc", "org", "ant", "ver", "iss", "isc", "ylm", "ypt", "apt", "ept",
                               "all", "art", "ert", "ell", "ill", "att", "int"};
const char* const kEnding[] = {"ify", "ate", "ion", "ing", "ed",  "ary", "ize", "ise", "ly",  "aze",
                               "ase", "er",  "ic",  "al",  "on",  "ian", "and", "end", "ish", "ism",
                               "asm", "ig",  "or",  "an",  "ist", "ast", "ale", "ole", "ite", "ete",
                               "ous", "ier", "ave", "ice", "ide", "ile", "ine", "ix"};

// N is taken from the table's type, so the draw always fits its length. The text is left as it was
// when the draw fails.
template <size_t N>
bool pick(const char* const (&table)[N], std::string* out) {
    bool ok = false;
    uint32_t index = secure_random_below(N, &ok);
    if (ok) *out += table[index];
    return ok;
}

// Any kind but the two named selects the list's own password. The pointer leads into the caller's
// record, so it is good only as long as that is.
const char* password_of(const list_definition* list, int32_t kind, bool* is_file) {
    switch (kind) {
    case LIST_POSTING_PASSWORD: *is_file = list->p_password_file; return list->posting_password;
    case LIST_SUB_PASSWORD: *is_file = list->s_password_file; return list->sub_password;
    default: *is_file = list->password_is_file; return list->password;
    }
}

}  // namespace

int32_t generate_list_password(char* out, int32_t size, int32_t flags) {
    if (!out || size <= 0) return 0;
    out[0] = '\0';
    // Each group holds log2(56 * 51 * 38) bits, a digit log2(30) more.
    const double group_bits = std::log2(56.0 * 51.0 * 38.0) + (flags & 1 ? std::log2(30.0) : 0.0);
    std::string password;
    // A group counts as 16.73 bits, or 21.63 with a digit, so the loop makes four groups without
    // digits (66.9) and three with them (64.9). That is at most 36 or 30 characters, and a size of
    // 37 holds either uncut.
    for (double bits = 0; bits < 64; bits += group_bits) {
        std::string parts[3];
        if (!pick(kFirst, &parts[0]) || !pick(kSecond, &parts[1]) || !pick(kEnding, &parts[2])) return 0;
        if (flags & 1) {
            bool ok_digit = false, ok_place = false;
            uint32_t digit = secure_random_below(10, &ok_digit);
            uint32_t place = secure_random_below(3, &ok_place);
            if (!ok_digit || !ok_place) return 0;
            // Digit 7 at place 1 turns "Con", "fer", "ing" into "Confer7ing".
            parts[place] += static_cast<char>('0' + digit);  // after the first, second or third part
        }
        std::string group = parts[0] + parts[1] + parts[2];
        password += group;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", password.c_str());
    return static_cast<int32_t>(std::strlen(out));
}

int32_t check_list_password(const list_definition* list, int32_t kind, const char* text) {
    if (!list) return 0;
    if (!text) text = "";
    lock_list_table(1);
    bool is_file = false;
    const char* password = password_of(list, kind, &is_file);
    int32_t accepted = 0;
    // No password set means nothing to ask for. A caller that grants rights on a match must test
    // for this case itself.
    if (!password[0]) {
        accepted = 1;
    } else if (!is_file) {
        accepted = compare_text_nocase(password, text) == 0;
    } else if (FILE* file = counted_fopen(password, "r")) {
        char line[256];
        while (!accepted && std::fgets(line, sizeof line, file)) {
            // fgets takes at most 255 characters. Without a line end, and before the end of the
            // file, this is only the front of a longer line; the rest is read away below, or the
            // next round would compare the tail as a password of its own.
            bool whole = std::strchr(line, '\n') || std::feof(file);
            strip_line_end(line);
            if (compare_text_nocase(line, text) == 0) accepted = 1;
            if (!whole) {
                int c;
                while ((c = std::fgetc(file)) != EOF && c != '\n') {
                }
            }
        }
        counted_fclose(file);
    }
    // Every path that took the lock comes through here, so a new early return above would leave
    // the table locked.
    lock_list_table(0);
    return accepted;
}
