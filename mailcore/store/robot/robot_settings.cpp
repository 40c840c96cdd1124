/*
 * Holds the robot's settings in one record for the whole process, fills it from the INI section
 * and writes it back out. One key index drives both directions: it picks the key's name, its line
 * format and, through text_of or flag_of, the member that holds the value. Reading ends in
 * set_robot_settings, which also updates the mail settings, while a password check opens the named
 * file anew on each call.
 */
#include "mailcore/store/robot/robot_settings.h"

#include <cstring>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/config/line_format.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/resource/resource_file.h"
#include "common/text/case_fold.h"
#include "common/text/ini_lines.h"
#include "common/text/text_lines.h"
#include "mailcore/store/robot/robot_thread.h"

namespace {

robot_settings& stored() {
    static robot_settings settings;
    return settings;
}

// The keys in the order of the section's line formats.
enum robot_key : int { K_NAME, K_HELP, K_LOOKUP, K_LOG, K_SEND, K_NOLIST, K_NOTIFY, K_LOCAL_ONLY, K_ADMIN, KEY_COUNT };
const char* const kKeys[KEY_COUNT] = {"QUILLON",  "HELPFILE", "LOOKUPFILE", "LOGFILE",        "SEND_DIR",
                                      "NOLIST",   "NOTIFY",   "LOCAL_ONLY", "ADMIN_PASSWORDS"};

// Null for the two yes/no keys, as flag_of is null for the text keys: callers try both, and
// exactly one answers for each key.
std::string* text_of(robot_settings& s, int key) {
    switch (key) {
    case K_NAME: return &s.name;
    case K_HELP: return &s.help_file;
    case K_LOOKUP: return &s.lookup_file;
    case K_LOG: return &s.log_file;
    case K_SEND: return &s.send_dir;
    case K_NOTIFY: return &s.notify_dir;
    case K_ADMIN: return &s.admin_passwords;
    default: return nullptr;
    }
}

bool* flag_of(robot_settings& s, int key) {
    return key == K_NOLIST ? &s.no_list : key == K_LOCAL_ONLY ? &s.local_only : nullptr;
}

}  // namespace

const robot_settings& robot_config() { return stored(); }

// The mail settings are copied, changed in one member and set again, so the others keep their
// values.
void set_robot_settings(const robot_settings& settings) {
    stored() = settings;
    local_mail_settings mail = local_mail_config();
    mail.robot_name = settings.name;
    set_local_mail_settings(mail);
}

// Starts from a fresh record, so a key left out keeps its default; a key given twice takes its
// last value.
robot_settings parse_robot_settings(FILE* ini) {
    robot_settings settings;
    if (!ini || !seek_ini_section(ini, "Quillon")) return settings;
    char line[kIniLineLength], key[kIniLineLength], value[kIniLineLength];
    while (std::fgets(line, sizeof line, ini)) {
        if (line[0] == '[') break;
        // A line longer than the reader takes: the rest is no line of its own.
        if (!std::strchr(line, '\n') && !std::feof(ini)) {
            int c;
            while ((c = std::fgetc(ini)) != EOF && c != '\n') {
            }
        }
        if (!split_ini_line(line, key, value, ':')) continue;
        for (int k = 0; k < KEY_COUNT; ++k) {
            if (compare_text_nocase(key, kKeys[k]) != 0) continue;
            if (std::string* text = text_of(settings, k)) *text = value;
            if (bool* flag = flag_of(settings, k)) *flag = value[0] == 'Y' || value[0] == 'y';
        }
    }
    return settings;
}

// The settings go in before the thread starts, because its wake-ups read notify_dir from them.
void read_robot_settings(FILE* ini) {
    set_robot_settings(parse_robot_settings(ini));
    start_robot_thread();
}

void write_robot_settings(FILE* out, const resource_string_list* formats) {
    if (!out || !formats || formats->count != KEY_COUNT) return;
    // All formats are checked before the first line is written, so a bad one cannot leave half a
    // section.
    for (int k = 0; k < KEY_COUNT; ++k)
        if (!ini_line_format_fits(formats->strings[k], kKeys[k], 's')) return;
    robot_settings& settings = stored();
    for (int k = 0; k < KEY_COUNT; ++k) {
        std::string value;
        if (std::string* text = text_of(settings, k)) value = *text;
        // A false flag becomes an empty value and is left out; reading the section back gives the
        // default, false again.
        if (bool* flag = flag_of(settings, k)) value = *flag ? "Y" : "";
        if (value.empty()) continue;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::fprintf(out, formats->strings[k], value.c_str());
#pragma GCC diagnostic pop
        std::fputs("\r\n", out);
    }
}

int is_admin_password(const char* text) {
    if (!text || !text[0] || stored().admin_passwords.empty()) return 0;
    FILE* file = counted_fopen(stored().admin_passwords.c_str(), "r");
    if (!file) return 0;
    char line[256];
    int found = 0;
    while (!found && std::fgets(line, sizeof line, file)) {
        // fgets takes at most 255 characters here, so 254 and the newline fit; feof lets a last
        // line without a newline count.
        if (!std::strchr(line, '\n') && !std::feof(file)) {
            // Longer than a password line may be: neither it nor its rest counts.
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
            continue;
        }
        if (char* comment = std::strchr(line, ';')) *comment = '\0';
        trim_right(line);
        char* password = skip_blanks(line);
        if (!password[0] || password[0] == '#') continue;
        found = compare_text_nocase(password, text) == 0;
    }
    counted_fclose(file);
    return found;
}
