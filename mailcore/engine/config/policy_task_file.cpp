#include "mailcore/engine/config/policy_task_file.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mailcore/engine/config/config_alloc_ids.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/console/core_console.h"
#include "common/files/file_replace.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/text/fields.h"
#include "common/text/text_lines.h"

namespace {

constexpr int kTaskLineLength = 512;  // 511 characters and the terminator
constexpr int kTaskFields = 8;
constexpr source_id kTaskFileSource = 900;

bool read_task_line(FILE* stream, char* line) {
    if (!fgets(line, kTaskLineLength, stream)) return false;
    if (!strchr(line, '\n') && !feof(stream)) {
        int c;
        while ((c = fgetc(stream)) != EOF && c != '\n') {
        }
    }
    strip_line_end(line);
    return true;
}

// Splits the text after "Task:" into its eight fields. Only commas separate
// them, so an unquoted command keeps its arguments; blanks around a field are
// not part of it, and a quoted field may hold commas and blanks (with
// backslash escapes). False when a field is missing, a quote is left open,
// anything but a comma follows a closing quote, or a ninth field follows.
bool split_task_fields(const char* text, char (*field)[kTaskLineLength]) {
    int position = 0;
    for (int i = 0; i < kTaskFields; ++i) {
        while (text[position] == ' ' || text[position] == '\t') ++position;
        if (text[position] == '"') {
            position = next_field(text, ",", field[i], position);
            if (position < 0) return false;
            while (text[position] == ' ' || text[position] == '\t') ++position;
        } else {
            int start = position;
            while (text[position] && text[position] != ',') ++position;
            memcpy(field[i], text + start, static_cast<size_t>(position - start));
            field[i][position - start] = '\0';
            trim_right(field[i]);
        }
        if (i == kTaskFields - 1) return text[position] == '\0';
        if (text[position] != ',') return false;
        ++position;
    }
    return true;
}

bool parse_task(const char* fields_text, policy_task* task) {
    char field[kTaskFields][kTaskLineLength];
    if (!split_task_fields(fields_text, field)) return false;
    *task = policy_task{};
    lstrcpynA(task->name, field[0], sizeof task->name);
    task->flags = static_cast<uint32_t>(strtoul(field[1], nullptr, 10));
    task->kind = static_cast<uint32_t>(strtoul(field[2], nullptr, 10));
    lstrcpynA(task->command, field[3], sizeof task->command);
    lstrcpynA(task->result_file, field[4], sizeof task->result_file);
    lstrcpynA(task->sentinel_file, field[5], sizeof task->sentinel_file);
    task->exception_action = static_cast<int32_t>(strtol(field[6], nullptr, 10));
    lstrcpynA(task->action_parameter, field[7], sizeof task->action_parameter);
    return true;
}

// A policy that silently does not run is worse than a warning: the line is
// named on the core console and in the system messages.
void report_unreadable_line(int line_number) {
    core_console_print("Warning: TASKS.TOL line %d cannot be read; the task is ignored.\n", line_number);
    write_system_message_fmt(kTaskFileSource, MSG_SIGNIFICANT,
                             "Core: TASKS.TOL line %d cannot be read; the task is ignored.", line_number);
}

}  // namespace

int read_policy_task_file(const char* path, list_header* tasks) {
    FILE* stream = fopen(path, "r");
    if (!stream) return 0;
    char line[kTaskLineLength];
    for (int line_number = 1; read_task_line(stream, line); ++line_number) {
        const char* text = skip_blanks(line);
        if (!*text || *text == '#') continue;
        const char* colon = strchr(text, ':');
        char key[kTaskLineLength] = "";
        if (colon) {
            memcpy(key, text, static_cast<size_t>(colon - text));
            key[colon - text] = '\0';
            trim_right(key);
        }
        policy_task task;
        if (!colon || _stricmp(key, "Task") != 0 || !parse_task(colon + 1, &task)) {
            report_unreadable_line(line_number);
            continue;
        }
        dlist_append(tasks, &task, kPolicyTaskAlloc);
    }
    fclose(stream);
    return 1;
}

int write_policy_task_file(const char* path, const list_header* tasks) {
    file_replacement file;
    if (!begin_file_replacement(&file, path, "w")) return 0;
    FILE* out = file.stream;
    fputs("#\n# Tolvane/32 policy task list file\n#\n\n", out);
    // A quoted text needs at most twice its length and three bytes.
    char name[2 * sizeof(policy_task::name) + 3], text[2 * sizeof(policy_task::command) + 3];
    for (list_node* node = tasks->first; node; node = node->next) {
        const auto* task = static_cast<const policy_task*>(dlist_element(tasks, node));
        // The fields of a record read from disk need not be terminated.
        char field[sizeof(policy_task::command) + 1];
        auto quoted = [&](const char* value, size_t size, char* out) {
            memcpy(field, value, size);
            field[size] = '\0';
            return quote_for_file(out, field);
        };
        fprintf(out, "Task: %s,%ld,%ld,", quoted(task->name, sizeof task->name, name),
                static_cast<long>(task->flags), static_cast<long>(task->kind));
        fprintf(out, "%s,", quoted(task->command, sizeof task->command, text));
        fprintf(out, "%s,", quoted(task->result_file, sizeof task->result_file, text));
        fprintf(out, "%s,%ld,", quoted(task->sentinel_file, sizeof task->sentinel_file, text),
                static_cast<long>(task->exception_action));
        fprintf(out, "%s\n", quoted(task->action_parameter, sizeof task->action_parameter, text));
    }
    return commit_file_replacement(&file);
}
