// save_main_ini: the sections of TOLVANE.INI that the core owns, written
// from the settings record with the line formats of the resource data file.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "mailcore/engine/config/config_hooks.h"
#include "mailcore/engine/config/config_keywords.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/config/ini_rewrite.h"
#include "mailcore/engine/config/line_format.h"
#include "mailcore/engine/files/file_copy.h"
#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/resource/resource_file.h"
#include "common/text/text_lines.h"
#include "mailcore/engine/threads/general_lock.h"

namespace {

// How the value of a key becomes its line. The rule also fixes the conversion its format must
// have, %s or %d, through is_text_rule.
enum write_rule : int {
    W_NUMBER,        // the stored number
    W_FLAG,          // 0 or 1
    W_ONLY_SET,      // written only when non-zero, as 1
    W_ALWAYS_ONE,    // always 1
    W_MINUTES,       // stored seconds as minutes
    W_TEXT,          // always, empty when not set
    W_TEXT_IF_SET,   // only when set
    W_EACH_ENTRY,    // one line per secondary queue
};

struct written_key {
    const char* name;
    write_rule rule;
};

// A rewritten section holds just the lines listed in its table, so a setting needs an entry here
// to survive a save. Entry i is printed with string i of the resource item, so the two must keep
// the same order and count.
const written_key general_lines[] = {
    {"MYNAME", W_TEXT},           {"TIMEZONE", W_TEXT},         {"FILE_API", W_ALWAYS_ONE},
    {"MAILQUEUE", W_TEXT_IF_SET}, {"SMTPQUEUE", W_TEXT_IF_SET}, {"DEBUG", W_ONLY_SET},
    {"NEWMAIL_PATH", W_TEXT_IF_SET}, {"SECONDARY_QUEUE", W_EACH_ENTRY},
};

const written_key tolvane_lines[] = {
    {"FAILFILE", W_TEXT_IF_SET},  {"CONFIRMFILE", W_TEXT_IF_SET}, {"ALIASFILE", W_TEXT_IF_SET},
    {"SYNFILE", W_TEXT_IF_SET},   {"LISTFILE", W_TEXT_IF_SET},    {"LOGFILE", W_TEXT_IF_SET},
    {"LOGWIDTH", W_NUMBER},       {"RETPATH", W_NUMBER},          {"MAXHOPS", W_NUMBER},
    {"GULLIBLE", W_NUMBER},       {"BITNETHOST", W_TEXT_IF_SET},  {"POLL", W_NUMBER},
    {"SCRATCH", W_TEXT_IF_SET},   {"RETURNLINES", W_NUMBER},      {"POSTMASTER", W_TEXT_IF_SET},
    {"BROADCAST", W_NUMBER},      {"RECEIPTS", W_NUMBER},         {"ZF_NOTIFY", W_NUMBER},
    {"CHANGE_OWNER", W_NUMBER},   {"NOTICEBOARDS", W_TEXT_IF_SET}, {"NB_NAME", W_TEXT_IF_SET},
    {"HARD_QUIT", W_ONLY_SET},    {"AUTO_TZONE", W_NUMBER},       {"LOGLEVEL", W_NUMBER},
    {"LOGMAX", W_NUMBER},         {"RETRYPERIOD", W_MINUTES},     {"MAXRETRIES", W_NUMBER},
    {"TWOPASSES", W_FLAG},        {"AUTOADDRESS", W_NUMBER},      {"DAILY_EXIT", W_FLAG},
    {"NO_AREPLY", W_FLAG},        {"ALT_FORWARD", W_FLAG},        {"MAINT_HOUR", W_NUMBER},
    {"MAINT_MIN", W_NUMBER},      {"RETRY_MODE", W_NUMBER},       {"LOCAL_DSNS", W_NUMBER},
    {"DSN_TIME1", W_NUMBER},      {"DSN_TIME2", W_NUMBER},        {"DSN_TIME3", W_NUMBER},
    {"HOST_IN_TITLE", W_NUMBER},  {"LINGERING", W_NUMBER},        {"LINGER_TIMEOUT", W_NUMBER},
    {"ALERT_HOST", W_TEXT_IF_SET}, {"ALERT_INTERVAL", W_NUMBER},  {"ALERT_FLAGS", W_NUMBER},
    {"ALERT_USERS", W_TEXT_IF_SET},
};

const written_key statistics_lines[] = {
    {"STATFLAGS", W_NUMBER},     {"STATFILES", W_TEXT_IF_SET}, {"STATMAIL", W_TEXT_IF_SET},
    {"STF_HOURS", W_NUMBER},     {"STM_HOURS", W_NUMBER},
};

// These values index owned[] and the arrays of main_writer_state, so the order here and in owned[]
// must stay the same.
enum owned_section : int { OWN_GENERAL, OWN_TOLVANE, OWN_DOMAINS, OWN_ROBOT, OWN_GROUPS, OWN_REWRITE, OWN_STATISTICS,
                           OWNED_SECTIONS };

// In the order in which missing sections are appended.
const struct {
    const char* header;
    int format_item;  // 0: the line form is fixed here
} owned[OWNED_SECTIONS] = {
    {"[General]", 4}, {"[Tolvane]", 5}, {"[Domains]", 0}, {"[Quillon]", 6},
    {"[Groups]", 0},  {"[Rewrite]", 0}, {"[Statistics]", 34},
};

// Filled by prepare_writer before the rewrite starts; during it only written changes. formats
// stays null for the sections whose line form is fixed in the code.
struct main_writer_state {
    resource_string_list* formats[OWNED_SECTIONS];
    bool writable[OWNED_SECTIONS];
    bool written[OWNED_SECTIONS];
};

bool is_text_rule(write_rule rule) { return rule == W_TEXT || rule == W_TEXT_IF_SET || rule == W_EACH_ENTRY; }

// Null and a count of 0 for the sections that are not written from a key table.
const written_key* section_lines(owned_section section, int* count) {
    switch (section) {
    case OWN_GENERAL:
        *count = static_cast<int>(std::size(general_lines));
        return general_lines;
    case OWN_TOLVANE:
        *count = static_cast<int>(std::size(tolvane_lines));
        return tolvane_lines;
    case OWN_STATISTICS:
        *count = static_cast<int>(std::size(statistics_lines));
        return statistics_lines;
    default:
        *count = 0;
        return nullptr;
    }
}

// Whatever is neither general nor Tolvane maps to statistics, so this may be called only for the
// three keyword sections.
config_section keyword_section(owned_section section) {
    return section == OWN_GENERAL ? SECTION_GENERAL : section == OWN_TOLVANE ? SECTION_TOLVANE : SECTION_STATISTICS;
}

// One bad string rejects the whole section, since formats are matched to keys by position. With 7
// strings for the 8 general lines the count already differs, and [General] then stays as the file
// has it.
bool formats_fit(owned_section section, const resource_string_list* formats) {
    int count = 0;
    const written_key* lines = section_lines(section, &count);
    if (!formats || formats->count != count) return false;
    for (int i = 0; i < count; ++i) {
        char conversion = is_text_rule(lines[i].rule) ? 's' : 'd';
        if (!ini_line_format_fits(formats->strings[i], lines[i].name, conversion)) return false;
    }
    return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The format is no literal, hence the silenced warning; formats_fit has already made sure that it
// takes exactly one %s, or one %d for the number version below.
void write_text_line(FILE* out, const char* format, const char* text) {
    fprintf(out, format, text ? text : "");
    fputs("\r\n", out);
}
void write_number_line(FILE* out, const char* format, int32_t number) {
    fprintf(out, format, static_cast<int>(number));
    fputs("\r\n", out);
}
#pragma GCC diagnostic pop

// Needs formats that passed formats_fit, because it indexes them without checking the count again.
void write_keyword_lines(FILE* out, owned_section section, const resource_string_list* formats) {
    core_config& config = current_core_config();
    int count = 0;
    const written_key* lines = section_lines(section, &count);
    for (int i = 0; i < count; ++i) {
        const char* format = formats->strings[i];
        if (lines[i].rule == W_EACH_ENTRY) {
            for (list_node* node = config.secondary_queues.first; node; node = node->next) {
                auto* entry = static_cast<secondary_queue_entry*>(dlist_element(&config.secondary_queues, node));
                // An empty entry is left out because an empty SECONDARY_QUEUE line empties the
                // list when it is read back.
                if (entry->directory[0]) write_text_line(out, format, entry->directory);
            }
            continue;
        }
        // This rule takes nothing from the record, so it is settled before the keyword lookup.
        if (lines[i].rule == W_ALWAYS_ONE) {
            write_number_line(out, format, 1);
            continue;
        }
        // The result is used unchecked: each name that gets here must exist in the keyword table
        // of its section, with a text field for a text rule and a number field for the others.
        const config_keyword* keyword = find_config_keyword(keyword_section(section), lines[i].name);
        if (is_text_rule(lines[i].rule)) {
            const char* text = *keyword_text(config, *keyword);
            // W_TEXT keeps its key in the file even when unset, as a line with an empty value.
            if (lines[i].rule == W_TEXT || (text && *text)) write_text_line(out, format, text);
            continue;
        }
        int32_t number = *keyword_number(config, *keyword);
        switch (lines[i].rule) {
        case W_FLAG:
            number = number != 0;
            break;
        case W_ONLY_SET:
            // This continue goes on with the next key of the loop, so a zero leaves no line at
            // all.
            if (!number) continue;
            number = 1;
            break;
        case W_MINUTES:
            // Reverses the KW_MINUTES conversion of the reader: 300 stored seconds are written as
            // 5. A remainder is dropped, so 90 gives 1.
            number /= 60;
            break;
        default:
            break;
        }
        write_number_line(out, format, number);
    }
}

// Writes the entries in list order, which is the file order they were read in. Only [Domains] asks
// for the star.
void write_pairs(FILE* out, const list_header* list, bool empty_key_as_star) {
    for (list_node* node = list->first; node; node = node->next) {
        auto* entry = static_cast<const key_value_entry*>(dlist_element(list, node));
        // An empty key would read back as "empty the list".
        const char* key = empty_key_as_star && !entry->key[0] ? "*" : entry->key;
        fprintf(out, "%s: %s\r\n", key, entry->value);
    }
}

void write_groups(FILE* out, const list_header* groups) {
    for (list_node* node = groups->first; node; node = node->next) {
        auto* group = static_cast<const group_entry*>(dlist_element(groups, node));
        // Without a host the slash is left out too, which gives the "name: path" form of a group
        // line.
        if (group->host[0]) {
            fprintf(out, "%s: %s/%s\r\n", group->name, group->host, group->path);
        } else {
            fprintf(out, "%s: %s\r\n", group->name, group->path);
        }
    }
}

// Writes the header in the spelling of owned[], whatever case the file used, then the body and a
// blank line.
void write_owned_section(FILE* out, owned_section section, const main_writer_state& state) {
    core_config& config = current_core_config();
    fprintf(out, "%s\r\n", owned[section].header);
    switch (section) {
    case OWN_DOMAINS:
        write_pairs(out, &config.domains, true);
        break;
    case OWN_REWRITE:
        write_pairs(out, &config.rewrites, false);
        break;
    case OWN_GROUPS:
        write_groups(out, &config.groups);
        break;
    case OWN_ROBOT:
        // The hook needs no test here: prepare_writer marks this section writable only when the
        // hook is set.
        current_core_config_hooks().write_robot_settings(out, state.formats[OWN_ROBOT]);
        break;
    default:
        write_keyword_lines(out, section, state.formats[section]);
        break;
    }
    // Blank lines at the end of the old section are dropped with it, so repeated saves do not pile
    // them up.
    fputs("\r\n", out);
}

// Callback of rewrite_ini_file. With a header it writes at most the one section that matches and
// returns 1, so the old lines are dropped; a return of 0 keeps them. With null the loop runs
// through and appends each writable section not yet written.
int main_section_writer(FILE* out, const char* header, void* opaque) {
    auto& state = *static_cast<main_writer_state*>(opaque);
    for (int i = 0; i < OWNED_SECTIONS; ++i) {
        if (!state.writable[i] || state.written[i]) continue;
        if (header && _stricmp(header, owned[i].header) != 0) continue;
        write_owned_section(out, static_cast<owned_section>(i), state);
        state.written[i] = true;
        if (header) return 1;
    }
    return 0;
}

// Decides before anything is written which sections may be replaced. A section left unwritable is
// neither rewritten nor appended, so its lines in the file survive.
void prepare_writer(main_writer_state& state) {
    state = main_writer_state{};
    for (int i = 0; i < OWNED_SECTIONS; ++i) {
        // Has to come before the switch, which judges the section by the loaded formats.
        if (owned[i].format_item) state.formats[i] = load_resource_string_list(owned[i].format_item, nullptr);
        switch (i) {
        case OWN_ROBOT:
            // Without the robot's writer its section stays as the file has it.
            state.writable[i] = current_core_config_hooks().write_robot_settings && state.formats[i];
            break;
        case OWN_GENERAL:
        case OWN_TOLVANE:
        case OWN_STATISTICS:
            state.writable[i] = formats_fit(static_cast<owned_section>(i), state.formats[i]);
            break;
        default:
            // Domains, groups and rewrites need no resource strings, so nothing can rule them out.
            state.writable[i] = true;
            break;
        }
    }
}

// Puts the extension in place of the one in path, so TOLVANE.INI becomes TOLVANE.BAK. The
// extension may have at most four characters, dot included.
void backup_name(char* out, size_t size, const char* path, const char* extension) {
    // Leaves room for the extension: with 260 bytes at most 255 characters are copied, and four
    // more with the final null just fill the buffer.
    lstrcpynA(out, path, static_cast<int>(size - 4));
    if (char* dot = file_extension(out)) *dot = '\0';
    strcat(out, extension);
}

}  // namespace

int save_main_ini() {
    if (!core_config_changed()) return 0;
    // Held to the end, so that both backup copies and the rewrite fall under one hold of the lock.
    lock_scope hold(general_lock());
    char path[MAX_PATH], bak[MAX_PATH], bk2[MAX_PATH];
    if (!base_dir_path(path, sizeof path, "TOLVANE.INI")) return 0;
    backup_name(bak, sizeof bak, path, ".BAK");
    backup_name(bk2, sizeof bk2, path, ".BK2");
    // A failed backup copy does not stop the rewrite.
    if (path_kind(bak) == 1) copy_file(bk2, bak);
    // Must follow the copy of .BAK to .BK2, or both backups would hold the present file.
    if (path_kind(path) == 1) copy_file(bak, path);

    main_writer_state state;
    prepare_writer(state);
    int result = rewrite_ini_file(path, main_section_writer, &state);
    // The formats are freed only now because main_section_writer reads them through state during
    // the rewrite.
    for (resource_string_list* formats : state.formats) tracked_free(formats);
    return result == INI_REWRITE_DONE ? 1 : -1;
}
