/*
 * Turns the text file of list definitions into fixed-size records. A static table maps each key to
 * a kind, an offset and a size, so that one switch can store a setting by writing straight into
 * the record. for_each_list_entry drives the work: it splits the file into entries, gives each
 * record its defaults, feeds the indented lines to apply_list_keyword and hands the entry to a
 * visitor, which can stop the walk. read_list_definition passes such a visitor under the list
 * table's lock and fills the caller's record and moderator list only after giving the lock back.
 */
#include "mailcore/store/lists/list_definition_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/lists/dlist.h"
#include "common/text/case_fold.h"
#include "mailcore/store/lists/list_table.h"

namespace {

constexpr alloc_id ALLOC_LIST_MODERATORS = 1201;
constexpr int kLineSize = 180;  // lines of up to 179 characters

// How a value's text becomes the bytes of a field. The kinds without a KW_ macro need more than a
// plain store: moderators also go into a vector, and the two password kinds share one field and
// differ in the flag they set.
enum keyword_kind { K_TEXT, K_FLAG, K_NUMBER, K_BYTE_NUMBER, K_ANONYMOUS, K_LIST_HEADERS, K_MODERATOR,
                    K_PASSWORD, K_PASSWORD_FILE };

struct keyword {
    const char* name;
    // The size bounds the text copies only: flags and byte numbers write one byte and K_NUMBER
    // writes four, whatever the row says.
    keyword_kind kind;
    size_t offset;
    size_t size;
};

#define KW_TEXT(key, field) {key, K_TEXT, offsetof(list_definition, field), sizeof(list_definition::field)}
#define KW_FLAG(key, field) {key, K_FLAG, offsetof(list_definition, field), 1}
// The field must be four bytes wide, because the value is copied in as four bytes; a narrower one
// would have its neighbours overwritten.
#define KW_NUMBER(key, field) {key, K_NUMBER, offsetof(list_definition, field), 4}
#define KW_BYTE_NUMBER(key, field) {key, K_BYTE_NUMBER, offsetof(list_definition, field), 1}

// The search stops at the first key that matches, so a second row with the same key would never be
// reached. A new setting needs just a row here as long as its field fits one of the kinds.
const keyword kKeywords[] = {
    KW_TEXT("FILE", file),
    KW_FLAG("PUBLIC", is_public),
    KW_TEXT("WELCOME", welcome),
    KW_TEXT("DIGEST_NAME", digest_name),
    KW_TEXT("FAREWELL", farewell),
    KW_FLAG("MODERATED", moderated),
    KW_FLAG("ENUMERATE", enumerate),
    KW_NUMBER("LIMIT", limit),
    KW_NUMBER("FANOUT", fanout),
    KW_FLAG("REPLY_TO_LIST", reply_to_list),
    KW_FLAG("RESTRICTED", restricted),
    {"ANONYMOUS", K_ANONYMOUS, offsetof(list_definition, anonymous), 1},
    KW_TEXT("ERRORS_TO", errors_to),
    {"MODERATOR", K_MODERATOR, offsetof(list_definition, moderator), sizeof(list_definition::moderator)},
    KW_TEXT("TITLE", title),
    KW_FLAG("TITLE_IS_ADDRESS", title_is_address),
    KW_TEXT("ARCHIVE", archive),
    KW_NUMBER("DIGEST_MAXSIZE", digest_maxsize),
    KW_NUMBER("DIGEST_MAXWAIT", digest_maxwait),
    KW_FLAG("DIGEST_DEFAULT", digest_default),
    {"LIST_HEADERS", K_LIST_HEADERS, offsetof(list_definition, list_headers), 1},
    KW_TEXT("LIST_HELP", list_help),
    KW_TEXT("LIST_SIGNATURE", list_signature),
    KW_FLAG("CONCEALED", concealed),
    KW_NUMBER("MAXIMUM_SIZE", maximum_size),
    {"PASSWORD", K_PASSWORD, offsetof(list_definition, password), sizeof(list_definition::password)},
    {"PASSWORD_FILE", K_PASSWORD_FILE, offsetof(list_definition, password), sizeof(list_definition::password)},
    KW_FLAG("CONFIRM_SUBS", confirm_subs),
    KW_TEXT("CS_TEMPLATE", cs_template),
    KW_FLAG("MOD_REDIRECT", mod_redirect),
    KW_FLAG("PASSWORD_POSTING", password_posting),
    KW_TEXT("POSTING_PASSWORD", posting_password),
    KW_FLAG("P_PASSWORD_FILE", p_password_file),
    KW_BYTE_NUMBER("PREFIXING", prefixing),
    KW_TEXT("PREFIX_STRING", prefix_string),
    KW_FLAG("ENCRYPTION", encryption),
    KW_TEXT("ENCRYPTION_KEY", encryption_key),
    KW_FLAG("DIGEST_INDEX", digest_index),
    KW_NUMBER("AUTOEXPIRATION", autoexpiration),
    KW_FLAG("NO_STRIPPING", no_stripping),
    KW_TEXT("SUB_PASSWORD", sub_password),
    KW_FLAG("S_PASSWORD_FILE", s_password_file),
    KW_BYTE_NUMBER("VERP_MODE", verp_mode),
    KW_NUMBER("VERP_MAXERRS", verp_maxerrs),
    KW_NUMBER("VERP_FLAGS", verp_flags),
    KW_TEXT("VERP_FILENAME", verp_filename),
    KW_NUMBER("LIST_ID", list_id),
    KW_TEXT("DEF_PASSWORD", def_password),
    KW_FLAG("AUTO_PASSWORD", auto_password),
};

// Keeps at most size - 1 characters and ends the text with a zero byte: 100 characters for an
// 80-byte field leave the first 79.
void copy_cut(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Leading decimal digits; the value stays within 32 bits.
uint32_t leading_number(const std::string& text) {
    // The sum is built in 64 bits and capped after each digit, so a long run of digits cannot
    // wrap: "4294967296" gives 4294967295. "12abc" gives 12; an empty text or a leading sign gives
    // 0.
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(value);
}

bool is_comment_line(const char* line) { return line[0] == '#' || line[0] == ';' || line[0] == '*'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One line of at most 179 characters without its line end; the rest of a
// longer line is dropped, so that it cannot start an entry of its own.
bool read_line(FILE* file, std::string* out) {
    char buffer[kLineSize];
    if (!std::fgets(buffer, sizeof buffer, file)) return false;
    size_t length = std::strlen(buffer);
    // No newline in the buffer means that the line did not fit or that the file ended without one;
    // the loop stops at either end.
    if (length && buffer[length - 1] != '\n') {
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
        }
    }
    while (length && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) buffer[--length] = '\0';
    out->assign(buffer, length);
    return true;
}

}  // namespace

void clear_list_definition(list_definition* definition) {
    // Zero bytes make the texts empty and the flags off, so only defaults other than zero follow.
    // The record must stay a plain structure: memset and the keyword table both write its raw
    // bytes.
    std::memset(definition, 0, sizeof *definition);
    definition->is_public = 1;
    definition->fanout = 1;
    definition->digest_maxsize = 2147483647;
    definition->digest_maxwait = 24;
}

int apply_list_keyword(list_definition* definition, std::vector<std::string>* moderators, const char* line) {
    std::string text = line;
    // The comment is cut before the quotes are looked at, so a "#" inside quotes ends the value
    // too: TITLE: "A #1 list" is stored as A.
    size_t hash = text.find('#');
    if (hash != std::string::npos) text.erase(hash);
    // The first colon separates key and value, so the value may hold more of them, as a path with
    // a drive letter does.
    size_t colon = text.find(':');
    if (colon == std::string::npos) return 0;
    std::string key = trimmed(text.substr(0, colon));
    std::string value = trimmed(text.substr(colon + 1));
    // A quoted value loses its quotes; one cut short by a "#" loses the
    // opening quote all the same.
    if (!value.empty() && value.front() == '"') {
        value.erase(0, 1);
        // Asked again because a value of one lone quote is empty by now, and back() needs at least
        // one character.
        if (!value.empty() && value.back() == '"') value.pop_back();
    }
    for (const keyword& k : kKeywords) {
        if (compare_text_nocase(key.c_str(), k.name) != 0) continue;
        auto* field = reinterpret_cast<unsigned char*>(definition) + k.offset;
        char first = value.empty() ? '\0' : value[0];
        switch (k.kind) {
        case K_TEXT: copy_cut(reinterpret_cast<char*>(field), k.size, value); break;
        // Only the first letter counts. An empty value switches the flag off, even one that is on
        // by default: "PUBLIC:" makes the list not public.
        case K_FLAG: *field = (first == 'Y' || first == 'y') ? 1 : 0; break;
        case K_NUMBER: {
            uint32_t number = leading_number(value);
            std::memcpy(field, &number, 4);
            break;
        }
        case K_BYTE_NUMBER: *field = static_cast<uint8_t>(leading_number(value)); break;
        // Y stores 1 and T stores 2; distribute_to_list looks for the 2 when it chooses its
        // result.
        case K_ANONYMOUS: *field = (first == 'Y' || first == 'y') ? 1 : (first == 'T' || first == 't') ? 2 : 0; break;
        // Takes a number or a yes: "3" stores 3, "Y" stores 1, other text stores 0.
        case K_LIST_HEADERS:
            *field = (first >= '0' && first <= '9') ? static_cast<uint8_t>(leading_number(value))
                                                    : (first == 'Y' || first == 'y') ? 1 : 0;
            break;
        case K_MODERATOR:
            // The record has room for one moderator and keeps the first, which is why this test
            // must come before the push_back.
            if (moderators->empty()) copy_cut(reinterpret_cast<char*>(field), k.size, value);
            moderators->push_back(value.substr(0, sizeof(list_definition::moderator) - 1));
            break;
        case K_PASSWORD:
        // Both keys fill the same field, so the later line of an entry wins, for the text as well
        // as for the flag that tells how to read it.
        case K_PASSWORD_FILE:
            copy_cut(reinterpret_cast<char*>(field), k.size, value);
            definition->password_is_file = k.kind == K_PASSWORD_FILE;
            break;
        }
        return 1;
    }
    return 0;
}

void init_moderator_list(list_header* list) {
    dlist_init(list, sizeof(list_definition::moderator), LIST_COPY_BLOCK, 0);
}

// Works one line ahead: the inner loop stops at the first line that is not the entry's and leaves
// it in line, where the outer loop takes it up without reading again. Each entry is built anew, so
// visit may move it away; nothing reads it afterwards.
int for_each_list_entry(const char* path, const std::function<bool(list_file_entry&)>& visit) {
    FILE* file = path && *path ? counted_fopen(path, "r") : nullptr;
    if (!file) return 0;
    std::string line;
    bool have_line = read_line(file, &line);
    while (have_line) {
        // Between entries an indented line has no list to belong to and is skipped like a comment.
        if (line.empty() || is_blank(line[0]) || is_comment_line(line.c_str())) {
            have_line = read_line(file, &line);
            continue;
        }
        list_file_entry entry;
        clear_list_definition(&entry.definition);
        copy_cut(entry.definition.name, sizeof entry.definition.name, line);
        entry.lines.push_back(line);
        while ((have_line = read_line(file, &line))) {
            // Only a truly empty line ends the entry here; one made of blanks counts as an
            // indented line without a key.
            if (line.empty()) break;
            // Must come before the indent test, or a comment in the first column would end the
            // entry.
            if (is_comment_line(line.c_str())) {
                entry.lines.push_back(line);
                continue;
            }
            if (!is_blank(line[0])) break;
            entry.lines.push_back(line);
            apply_list_keyword(&entry.definition, &entry.moderators, line.c_str());
        }
        entry.has_file = entry.definition.file[0] != '\0';
        if (!visit(entry)) break;
    }
    counted_fclose(file);
    return 1;
}

void list_not_found_text(char* error_out, const char* name, int ordinal) {
    if (!error_out) return;
    if (name) std::snprintf(error_out, kListErrorSize, "Unable to find list '%.30s'.", name);
    else std::snprintf(error_out, kListErrorSize, "Unable to find list %d,", ordinal);
}

int read_list_definition(list_definition* definition_out, const char* name, int ordinal, const char* address,
                         char* error_out, list_header* moderators_out) {
    const std::string& path = local_mail_config().list_file;
    lock_list_table(1);
    bool found = false, has_file = false;
    int position = 0;
    list_file_entry wanted;
    int opened = for_each_list_entry(path.c_str(), [&](list_file_entry& entry) {
        ++position;
        // With a name the ordinal is ignored. Without one the count starts at 1, so ordinal 0
        // finds nothing.
        if (name ? compare_text_nocase(entry.definition.name, name) != 0 : position != ordinal) return true;
        wanted = std::move(entry);
        found = true;
        return false;
    });
    lock_list_table(0);
    if (!opened) {
        if (error_out) std::snprintf(error_out, kListErrorSize, "%s", kNoMasterListFile);
        return -1;
    }
    if (!found) {
        list_not_found_text(error_out, name, ordinal);
        return -1;
    }
    has_file = wanted.has_file;
    if (address && *address) {
        int count = 0;
        for (const std::string& m : wanted.moderators) count += compare_text_nocase(m.c_str(), address) == 0;
        // The field is one byte; without the cap, 256 equal values would be stored as 0 and read
        // as no moderator.
        wanted.definition.is_moderator = static_cast<uint8_t>(count > 255 ? 255 : count);
    }
    if (moderators_out) {
        // Set up only once the entry is found, so the earlier failures leave moderators_out
        // untouched. An entry without FILE returns -1 with the list filled, and the caller has to
        // clear it then too.
        init_moderator_list(moderators_out);
        for (const std::string& m : wanted.moderators) {
            // The list copies whole elements, so the source must be a buffer of the full element
            // size, not the string's own text.
            char copy[sizeof(list_definition::moderator)];
            copy_cut(copy, sizeof copy, m);
            dlist_append(moderators_out, copy, ALLOC_LIST_MODERATORS);
        }
    }
    if (definition_out) *definition_out = wanted.definition;
    if (!has_file) {
        if (error_out) std::snprintf(error_out, kListErrorSize, "%s", kListEntryError);
        return -1;
    }
    return 0;
}
