// The ".PNC" file of one content-control definition: "key = value" lines up
// to a line beginning with "[" or the line "End".
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/files/file_replace.h"
#include "common/text/case_fold.h"
#include "mailcore/store/content_control/cc_definition.h"

namespace {

// A longer line is still read up to its newline, so the part that is cut off cannot turn up as a
// line of its own.
constexpr size_t kLineLimit = 299;

enum key_index {
    K_BLACKLIST,
    K_WHITELIST,
    K_TRIGGER,
    K_ACTION,
    K_PARAMETER,
    K_RULE_FILE,
    K_LBL_SIZE,
    K_SET_NAME,
    K_TARGET_DOMAIN,
    K_APPLY_TO,
    K_ENABLED,
    K_ORDER,
    K_MAX_SIZE,
    K_FLAGS,
    K_COUNT,
};

// The order must follow key_index: the position found in this table is the case value in
// read_cc_definition. A name left out would leave a null pointer at the end, which the search
// there would pass to the comparison.
const char* const kKeys[K_COUNT] = {"Blacklist", "Whitelist",    "TriggerWeight", "Action",  "Parameter",
                                    "RuleFile",  "LBL_Size",     "SetName",       "TargetDomain",
                                    "ApplyTo",   "Enabled",      "Order",         "MaxSize", "Flags"};

// One line without its line end, cut to the line limit; false at the end.
bool read_line(FILE* stream, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(stream)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Dropping "\r" lets files with CR LF and with bare LF line ends read alike.
        if (c != '\r' && line.size() < kLineLimit) line.push_back(static_cast<char>(c));
    }
    // A blank line still read its "\n" and gives true with an empty line, and so does a last line
    // without a newline. False therefore means that nothing was left to read.
    return any;
}

// Leading decimal digits with an optional sign.
int32_t number_of(const char* text) {
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Clamping after each digit keeps value far from overflow however long the number is:
        // "99999999999" gives 2147483647, "-5" gives -5, and text without leading digits gives 0.
        if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// N is taken from the field itself, so a value too long for it is cut to N - 1 characters and
// still ends in a null.
template <size_t N>
void copy_text(char (&field)[N], const char* value) {
    std::snprintf(field, N, "%s", value);
}

}  // namespace

// Returns how many lines had a known key, repeated ones included; callers take 0 as "no definition
// here". Reading stops just after the terminator, so a further call on the same stream goes on
// with the next definition.
int read_cc_definition(FILE* stream, cc_definition* out, char separator) {
    std::memset(out, 0, sizeof *out);
    // Set before the first key is read, so a definition without an "Enabled" line is enabled.
    out->flags = CC_ENABLED;
    int known = 0;
    std::string line;
    while (read_line(stream, line)) {
        if (line.empty()) continue;
        if (line[0] == '[' || compare_text_nocase(line.c_str(), "END") == 0) break;
        // The first separator splits the line, so a value may hold more of them: "Parameter = a=b"
        // gives the key "Parameter" and the value "a=b".
        size_t split = line.find(separator);
        if (split == std::string::npos) continue;
        std::string key = line.substr(0, split);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        // For a line that ends at the separator the search starts at the end of the string and
        // finds nothing, which gives an empty value.
        size_t start = line.find_first_not_of(" \t", split + 1);
        std::string value = start == std::string::npos ? "" : line.substr(start);
        int index = 0;
        while (index < K_COUNT && compare_text_nocase(key.c_str(), kKeys[index]) != 0) ++index;
        if (index == K_COUNT) continue;
        ++known;
        const char* v = value.c_str();
        switch (index) {
        case K_BLACKLIST: copy_text(out->blacklist, v); break;
        case K_WHITELIST: copy_text(out->whitelist, v); break;
        case K_TRIGGER: out->trigger = number_of(v); break;
        case K_ACTION: out->action = number_of(v); break;
        case K_PARAMETER: copy_text(out->parameter, v); break;
        case K_RULE_FILE: copy_text(out->rule_file, v); break;
        case K_LBL_SIZE: out->lbl_size = number_of(v); break;
        case K_SET_NAME: copy_text(out->set_name, v); break;
        case K_TARGET_DOMAIN: copy_text(out->target_domain, v); break;
        case K_APPLY_TO: out->apply_to = number_of(v); break;
        case K_ENABLED:
            // Just the first letter is looked at; "Yes" or an empty value leaves the bit as it is.
            if (*v == 'N' || *v == 'n') out->flags ^= CC_ENABLED;
            break;
        case K_ORDER: out->order = number_of(v); break;
        case K_MAX_SIZE: out->max_size = number_of(v); break;
        // The writer puts the whole flags word on this line, the enabled bit included. Masking
        // that bit out leaves the decision to the "Enabled" line, whichever of the two comes
        // first.
        case K_FLAGS: out->flags |= static_cast<uint32_t>(number_of(v)) & ~static_cast<uint32_t>(CC_ENABLED); break;
        }
    }
    return known;
}

int read_cc_definition_file(const char* path, cc_definition* out) {
    FILE* stream = std::fopen(path, "rb");
    if (!stream) {
        // The record is left all zero, so unlike one that was read it lacks CC_ENABLED.
        std::memset(out, 0, sizeof *out);
        return 0;
    }
    int known = read_cc_definition(stream, out, '=');
    std::fclose(stream);
    return known;
}

// Keys left out because they are zero or empty read back the same, since the reader starts from a
// zeroed record. The blanks put around the separator are trimmed again by the reader.
int write_cc_definition(FILE* stream, const cc_definition* d, char separator) {
    auto text = [&](const char* key, const char* value) { std::fprintf(stream, "%s %c %s\n", key, separator, value); };
    auto number = [&](const char* key, long value) { std::fprintf(stream, "%s %c %ld\n", key, separator, value); };
    text("Enabled", (d->flags & CC_ENABLED) ? "Y" : "N");
    if (d->apply_to) number("ApplyTo", d->apply_to);
    if (d->set_name[0]) text("SetName", d->set_name);
    if (d->target_domain[0]) text("TargetDomain", d->target_domain);
    if (d->blacklist[0]) text("Blacklist", d->blacklist);
    if (d->whitelist[0]) text("Whitelist", d->whitelist);
    number("TriggerWeight", d->trigger);
    number("Action", d->action);
    text("Parameter", d->parameter);
    text("RuleFile", d->rule_file);
    number("LBL_Size", d->lbl_size);
    number("Order", d->order);
    if (d->max_size) number("MaxSize", d->max_size);
    number("Flags", static_cast<long>(d->flags));
    // The terminator lets a reader stop here even when more definitions follow in the same stream.
    std::fputs("End\n", stream);
    return 1;
}

int write_cc_definition_file(const char* path, const cc_definition* definition) {
    file_replacement replacement;
    if (!begin_file_replacement(&replacement, path, "w")) return 0;
    write_cc_definition(replacement.stream, definition, '=');
    // The result of the whole write is that of the commit; until then the new text is in the
    // replacement's stream.
    return commit_file_replacement(&replacement);
}
