/*
 * Carries out the commands in a mail message and mails back one reply. robot_process reads the
 * envelope, refuses senders that could cause a mail loop, finds the plain text and passes it line
 * by line to robot_run_command, which splits each line and dispatches it to a handler. Everything
 * is shared through one robot_run: handlers read the current line, word and argument from it and
 * leave reports, answers and a result in it. send_reply then joins the reports and answers. Lines
 * pass through robot_shown_line before they are logged or quoted, so that passwords stay out.
 */
#include "mailcore/store/robot/robot_process.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/dates/date_template.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/delivery/local_delivery.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/joblog/job_log.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/random/core_random.h"
#include "common/text/case_fold.h"
#include "common/text/ini_lines.h"
#include "common/text/text_lines.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/robot/held_commands.h"
#include "mailcore/store/robot/robot_mail.h"
#include "mailcore/store/robot/robot_run.h"
#include "mailcore/store/robot/robot_settings.h"

namespace {

// Each value is the index of its word in kCommands, so the two lists must be changed together and
// in the same order. COMMAND_COUNT stays last, as it sizes the table.
enum robot_command_id : int {
    C_HELP, C_LOOKUP, C_BOUNCE, C_SUBSCRIBE, C_UNSUBSCRIBE, C_ADD, C_REMOVE, C_ENUMERATE, C_SEND, C_INDEX,
    C_VERIFY, C_REVIEW, C_SUB, C_UNSUB, C_SIGNOFF, C_LIST, C_NOTIFY, C_REMAIL, C_FINGER, C_EXIT, C_SET, C_MSET,
    C_QUIT, C_PASSWORD, C_STATUS, C_MSTATUS, C_DEL, C_COMMANDS, C_REFCARD, C_OK, C_KILLFILE, C_RELOAD, C_END,
    COMMAND_COUNT
};

// In this order: the first entry that is a prefix of a line wins.
const char* const kCommands[COMMAND_COUNT] = {
    "HELP",   "LOOKUP", "BOUNCE", "SUBSCRIBE", "UNSUBSCRIBE", "ADD",     "REMOVE",   "ENUMERATE", "SEND",
    "INDEX",  "VERIFY", "REVIEW", "SUB",       "UNSUB",       "SIGNOFF", "LIST",     "NOTIFY",    "REMAIL",
    "FINGER", "EXIT",   "SET",    "MSET",      "QUIT",        "PASSWORD", "STATUS",  "MSTATUS",   "DEL",
    "COMMANDS", "REFCARD", "OK",  "KILLFILE",  "RELOAD",      "END",
};

// Indexed by robot_report_kind, so the error opening has to stay at the position of REPORT_ERRORS.
const char* const kReportOpenings[2] = {
    "The mail server has encountered errors processing your request:\n\n",
    "The mail server has processed your commands as follows:\n\n",
};

constexpr source_id kRobotSource = kListSource;

// Only the beginning of the line is compared, with no check for a word end: "DELETE x" matches DEL
// and "HELPME" matches HELP. A new word that begins with an existing one must stand before it in
// the table to be reached. No match gives -1.
int match_command(const char* line) {
    for (int i = 0; i < COMMAND_COUNT; ++i)
        if (starts_with_nocase(line, kCommands[i])) return i;
    return -1;
}

// The loop guard: no answer to an empty sender or to another robot, list
// server, postmaster or mailer daemon, nor to this robot itself.
bool is_answerable(const std::string& address) {
    if (address.empty() || address.find("<>") != std::string::npos) return false;
    // Without an "@" the whole text is taken as the local part; "@host" leaves it empty and is
    // refused below.
    std::string local = address.substr(0, address.find('@'));
    if (local.empty()) return false;
    // Both names are upcased because the searches below compare case exactly.
    for (char& c : local) c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(c)));
    std::string own = robot_config().name;
    for (char& c : own) c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(c)));
    // These words are refused anywhere in the local part, so "listserv-owner" is caught too. The
    // robot's own name must match in full: a robot called "robot" refuses "Robot@host" but not
    // "robot2@host".
    for (const char* word : {"QUILLON", "LISTSERV", "POSTMASTER", "MAILER-DAEMON"})
        if (local.find(word) != std::string::npos) return false;
    return own.empty() || local != own;
}

// Positions the message just after the line where its command text begins:
// the first empty line met while a plain-text part was announced, or before
// any Content-Type line. False when there is none (HTML first, or no plain
// part at all).
bool find_command_text(job_record* job) {
    // read_message_envelope has already passed the header, and its Content-Type line is needed
    // here, so the scan starts over.
    rewind_job(job, 2);
    bool seen_type = false, plain = false;
    char line[1024];
    while (read_message_line(job, line, sizeof line)) {
        if (starts_with_nocase(line, "Content-Type:")) {
            // 13 is the length of "Content-Type:".
            const char* value = skip_blanks(line + 13);
            // In a multipart message the header's type only sets seen_type, so the empty line
            // after the header is passed over. The part's TEXT/PLAIN then sets plain, and the
            // empty line after that part's own header is the one accepted. HTML ends the search
            // only as the first type met; later on it is skipped while a plain part is looked for.
            if (starts_with_nocase(value, "TEXT/PLAIN")) plain = true;
            else if (!seen_type && starts_with_nocase(value, "TEXT/HTML")) return false;
            seen_type = true;
        } else if (!line[0] && (plain || !seen_type)) {
            return true;
        }
    }
    return false;
}

void open_log(robot_run& run) {
    const std::string& log = robot_config().log_file;
    if (log.empty()) return;
    char path[MAX_PATH];
    // The configured name is a date template, so the file written to can change with the date.
    expand_date_template(path, sizeof path, log.c_str());
    run.log = counted_fopen(path, "a");
    // A log that cannot be opened does not hold up the commands: run.log stays null and later
    // writes test for it.
    if (!run.log) {
        write_system_message_fmt(kRobotSource, MSG_SIGNIFICANT, "Quillon: error opening logfile '%s'", path);
        return;
    }
    char date[64];
    format_packed_date_short(date, sizeof date, nullptr, SHORT_DATE_FULL_YEAR);
    std::fprintf(run.log, "From %s at %s\n", run.from.c_str(), date);
}

// Lone line feeds of the reports become CR LF, as the message needs.
std::string crlf_lines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // A line feed that already follows a CR is left alone: "a\nb\r\n" becomes "a\r\nb\r\n",
        // with no doubled CR.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// The run's one reply to the envelope sender: the error report, the
// processed-commands report (not after a stop) and the answers. False when
// there was something to send and it could not be queued.
bool send_reply(robot_run& run) {
    std::string body;
    robot_report& errors = run.reports[REPORT_ERRORS];
    // Tested without regard to run.stopped: errors noted before a stop are still mailed, as are
    // the answers.
    if (errors.begun)
        body += errors.text +
                "\nPlease correct and resubmit your request(s). If you need further\n"
                "assistance, either use the Mail Server HELP command, or else contact\n"
                "the postmaster or administrator of this system.\n";
    robot_report& processed = run.reports[REPORT_PROCESSED];
    if (processed.begun && !run.stopped) body += (body.empty() ? "" : "\n") + processed.text;
    if (!run.answers.empty()) body += (body.empty() ? "" : "\n") + run.answers;
    // Having nothing to send counts as success, so the caller does not turn it into a failure.
    if (body.empty() || !is_answerable(run.envelope_sender)) return true;
    char error[128];
    // The null sender selects the robot's own From text. "Re: " is added here because
    // send_text_message mails the subject as given.
    return send_text_message(run.envelope_sender.c_str(), nullptr, ("Re: " + run.subject).c_str(), crlf_lines(body),
                             error) == 0;
}

// Relies on robot_run_command having set word, argument, line and quiet for this command. Synonyms
// share a handler, and a bool tells opposite commands apart, such as ADD from REMOVE.
void run_matched(robot_run& run, int command) {
    switch (command) {
    case C_HELP: robot_help(run); break;
    case C_LOOKUP: robot_lookup(run); break;
    case C_BOUNCE: robot_bounce(run); break;
    case C_SUBSCRIBE:
    case C_SUB: robot_subscription(run, true); break;
    case C_UNSUBSCRIBE:
    case C_UNSUB:
    case C_SIGNOFF: robot_subscription(run, false); break;
    case C_ADD: robot_moderator_change(run, true); break;
    case C_REMOVE:
    case C_DEL: robot_moderator_change(run, false); break;
    case C_ENUMERATE:
    case C_REVIEW: robot_enumerate(run); break;
    case C_SEND: robot_send(run, run.argument.c_str()); break;
    case C_INDEX: robot_send(run, "INDEX.TXT"); break;
    case C_VERIFY: robot_verify(run); break;
    case C_LIST: robot_list_lists(run); break;
    case C_NOTIFY: robot_notify(run); break;
    case C_REMAIL: robot_remail(run); break;
    case C_FINGER: robot_finger(run); break;
    case C_EXIT:
    case C_QUIT:
    // Ends the reading of commands but, unlike a stop, keeps the processed-commands report in the
    // reply.
    case C_END: run.ended = true; break;
    case C_SET: robot_set_options(run, false); break;
    case C_MSET: robot_set_options(run, true); break;
    // Stays in the run for the commands that follow in the same message; robot_run_command does
    // not clear it.
    case C_PASSWORD: run.password = run.argument.substr(0, 79); break;
    case C_STATUS: robot_status(run, false); break;
    case C_MSTATUS: robot_status(run, true); break;
    case C_COMMANDS:
    case C_REFCARD: robot_refcard(run); break;
    case C_OK: robot_confirm(run); break;
    case C_KILLFILE: robot_killfile(run); break;
    case C_RELOAD: robot_reload(run); break;
    default: break;
    }
}

}  // namespace

void robot_report_printf(robot_run& run, robot_report_kind kind, const char* format, ...) {
    robot_report& report = run.reports[kind];
    // The opening is written with the first entry, so a report nobody wrote to stays out of the
    // reply.
    if (!report.begun) {
        report.text = kReportOpenings[kind];
        report.begun = true;
    }
    char text[2048];
    va_list args;
    va_start(args, format);
    // One entry is cut to 2047 characters; the report as a whole has no limit here.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    report.text += text;
}

bool robot_answer(robot_run& run, const std::string& text) {
    std::string shown = robot_shown_line(run.line);
    std::string key = shown;
    for (char& c : key) c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(c)));
    key += '\n';
    // Answers a repeated command once, ignoring case. The line feeds on both sides force a match
    // of the whole line: after "HELP ADD", a plain "HELP" is still new, because "\nHELP\n" does
    // not occur in "\nHELP ADD\n". A repeat returns true, as its answer is already in the reply.
    if (("\n" + run.answered).find("\n" + key) != std::string::npos) return true;
    std::string part = "> " + shown + "\r\n\r\n" + text;
    if (part.size() < 2 || part.compare(part.size() - 2, 2, "\r\n") != 0) part += "\r\n";
    part += "\r\n";
    // The check comes before anything is added, so an answer goes in whole or is replaced by the
    // note. A smaller answer to a later command may still fit.
    if (run.answers.size() + part.size() > kRobotReplyLimit) {
        run.answers += "> " + shown + "\r\n\r\n[Left out: the reply would be too large.]\r\n\r\n";
        return false;
    }
    run.answered += key;
    run.answers += part;
    return true;
}

bool robot_answer_file(robot_run& run, const char* path) {
    FILE* in = path ? counted_fopen(path, "rb") : nullptr;
    if (!in) return false;
    std::string text;
    char line[1100];
    bool ended = true;
    // Reading stops once the text alone is over the limit, since robot_answer would then leave it
    // out anyway; a huge file is never loaded whole.
    while (text.size() <= kRobotReplyLimit && std::fgets(line, sizeof line, in)) {
        size_t length = std::strcspn(line, "\r\n");
        // A line longer than the buffer arrives in pieces, and only the piece that holds the line
        // end gets CR LF, so the pieces join up again. robot_answer supplies the end for a last
        // line that has none.
        ended = line[length] != '\0';
        text.append(line, length);
        if (ended) text += "\r\n";
    }
    counted_fclose(in);
    robot_answer(run, text);
    // True means the file could be opened, even when its text was left out for size.
    return true;
}

std::string robot_shown_line(const std::string& text) {
    std::string quiet, line = text;
    if (starts_with_nocase(line.c_str(), "QUIET ")) {
        quiet = line.substr(0, 6);
        line = skip_blanks(line.c_str() + 6);
    }
    // Uses the same match as the dispatch, so what is hidden depends on the command that would
    // really run, abbreviations and longer spellings included.
    int command = match_command(line.c_str());
    size_t word_end = line.find_first_of(" \t");
    // "PASSWORD abc" is shown as "PASSWORD", without even a mark that something followed.
    if (command == C_PASSWORD) return quiet + line.substr(0, word_end);
    if (command == C_SUBSCRIBE || command == C_SUB || command == C_UNSUBSCRIBE || command == C_UNSUB ||
        command == C_SIGNOFF) {
        // The words after the list may be a password (the list's own is
        // taken there): they are never shown.
        if (word_end == std::string::npos) return quiet + line;
        size_t list_start = line.find_first_not_of(" \t", word_end);
        if (list_start == std::string::npos) return quiet + line.substr(0, word_end);
        size_t list_end = line.find_first_of(" \t", list_start);
        // Nothing but blanks after the list name: the line is shown without stars. With more
        // words, "SUB news abc" becomes "SUB news ********".
        if (list_end == std::string::npos || line.find_first_not_of(" \t", list_end) == std::string::npos)
            return quiet + line.substr(0, list_end);
        return quiet + line.substr(0, list_end) + " ********";
    }
    if (command == C_ADD) {
        // Everything after the first colon is hidden, so "ADD abc: x" is shown as "ADD
        // abc:********".
        size_t colon = line.find(':');
        if (colon != std::string::npos) return quiet + line.substr(0, colon + 1) + "********";
    }
    return quiet + line;
}

// A confirmation decides alone when there is one: if it was given for another address, the result
// is false even for a local submission. Otherwise the message must be submitted locally with a
// From equal to its envelope sender.
bool robot_from_is_proven(const robot_run& run) {
    if (!run.confirmed_for.empty()) return compare_text_nocase(run.confirmed_for.c_str(), run.from.c_str()) == 0;
    return run.local_submission && !run.from.empty() &&
           compare_text_nocase(run.from.c_str(), run.envelope_sender.c_str()) == 0;
}

// Asks less than robot_from_is_proven: with no confirmation, From need only equal the envelope
// sender, wherever the message came from, because that is where the reply goes.
bool robot_reply_reaches_from(const robot_run& run) {
    if (run.from.empty()) return false;
    // A confirmed command was allowed by the From address itself.
    if (!run.confirmed_for.empty() && compare_text_nocase(run.confirmed_for.c_str(), run.from.c_str()) == 0) return true;
    return compare_text_nocase(run.from.c_str(), run.envelope_sender.c_str()) == 0;
}

// The first call in a run takes the single place and returns true. Later calls fail the command
// and report it, so callers must claim before they mail a request.
bool robot_claim_confirmation(robot_run& run) {
    if (!run.confirmation_mailed) {
        run.confirmation_mailed = true;
        return true;
    }
    robot_fail(run, "Only one command of a message can wait for confirmation.");
    robot_report_printf(run, REPORT_PROCESSED,
                        "Command \"%s\" was not carried out: only one command of a message can wait\n"
                        "  for confirmation. Send it again in a message of its own.\n---\n",
                        robot_shown_line(run.line).c_str());
    return false;
}

bool robot_hold_for_confirmation(robot_run& run, const std::string& address) {
    if (!robot_claim_confirmation(run)) return false;
    // robot_run_command took QUIET off the line, so it is put back for the held command to run the
    // same way later. The full line is held, while the reports below quote the masked one.
    std::string line = (run.quiet ? "QUIET " : "") + run.line;
    if (!hold_robot_command(address.c_str(), line.c_str())) {
        robot_fail(run, "Unable to hold the command for confirmation - try again later.");
        robot_report_printf(run, REPORT_PROCESSED, "Command \"%s\" failed:\n  \"%s\"\n---\n",
                            robot_shown_line(run.line).c_str(), run.failure.c_str());
        return false;
    }
    robot_report_printf(run, REPORT_PROCESSED,
                        "Command \"%s\" awaits confirmation: a request has been mailed to\n  %s.\n"
                        "Reply to it with OK to carry the command out.\n---\n",
                        robot_shown_line(run.line).c_str(), address.c_str());
    return true;
}

// Only records the failure; a handler that wants it in the reply must also write a report. The
// next recognized command wipes it.
void robot_fail(robot_run& run, const char* text) {
    run.result = -1;
    run.failure = text ? text : "";
}

void robot_stop(robot_run& run, const char* text) {
    robot_fail(run, text);
    run.stopped = true;
}

std::string robot_contact_text(const char* moderator) {
    if (!moderator || !moderator[0]) return "";
    char text[64];
    // The precision keeps the closing period: 9 characters before the name, at most 45 of it and
    // the period make 55, which fits in 64.
    std::snprintf(text, sizeof text, " Contact %.45s.", moderator);
    return text;
}

int robot_run_command(robot_run& run, const std::string& text) {
    std::string line = skip_blanks(text.c_str());
    // Reset for each line, so QUIET covers only the command it stands before.
    run.quiet = false;
    if (starts_with_nocase(line.c_str(), "QUIET ")) {
        run.quiet = true;
        line = skip_blanks(line.c_str() + 6);
    }
    int command = match_command(line.c_str());
    if (run.log) std::fprintf(run.log, "  %s\n", robot_shown_line(line).c_str());
    run.line = line;
    char key[kIniLineLength], value[kIniLineLength];
    // The word and argument are taken from a copy cut to fit key and value; run.line keeps the
    // full text.
    std::string cut = line.substr(0, kIniLineLength - 1);
    if (split_ini_line(cut.c_str(), key, value, ' ')) {
        run.word = key;
        run.argument = value;
    } else {
        // The line did not split into word and argument, so the text before any "#" is the word:
        // "QUIT#now" gives "QUIT".
        run.word = cut.substr(0, cut.find('#'));
        trim_right(run.word.data());
        // trim_right works on the characters in place and cannot change the string's own length;
        // assigning from c_str() brings the two into line.
        run.word = run.word.c_str();
        run.argument.clear();
    }
    if (command < 0) {
        // Returns before the result is reset, so an unknown word after a failed command does not
        // hide that failure.
        robot_report_printf(run, REPORT_ERRORS, " * Unrecognized command \"%s\".\n", run.word.c_str());
        return 0;
    }
    // The run's result is that of its last command.
    run.result = 0;
    run.failure.clear();
    run_matched(run, command);
    return 1;
}

int robot_process(job_record* job, char* error_out, char* /*buffer*/, int /*size*/) {
    if (error_out) error_out[0] = '\0';
    robot_run run;
    run.job = job;
    char from[181], to[181], subject[81];
    read_message_envelope(job, from, sizeof from, to, sizeof to, subject, sizeof subject);
    run.from = from;
    run.to = to;
    run.subject = subject;
    // If the job's data cannot be had, the envelope sender stays empty, and the loop check below
    // then discards the message.
    job_info info{};
    if (get_job_info(job, &info) == 1) {
        run.envelope_sender = info.sender ? info.sender : "";
        run.local_submission = (info.flags & JF_LOCAL) != 0;
    }
    // Nothing answers a bounce, another robot or this robot itself, by its
    // From or by the envelope sender the reply would go to.
    if ((!run.from.empty() && !is_answerable(run.from)) || !is_answerable(run.envelope_sender)) {
        const char* text = "Notification discarded - potential loop.";
        const std::string& who = run.from.empty() ? run.envelope_sender : run.from;
        write_log_entry('E', who.c_str(), text, job);
        write_system_message_fmt(kRobotSource, MSG_NORMAL, "Quillon: %.30s - %s", who.c_str(), text);
        // Returns 0 with an empty error text, so the discard is not reported to the caller as a
        // failure.
        return 0;
    }
    // Comes after the loop check, so a message without From from another robot is dropped quietly
    // instead of raising this error.
    if (run.from.empty()) {
        if (error_out) std::snprintf(error_out, kDeliveryErrorSize, "%s", "Quillon: no from field in message.");
        return -1;
    }
    if (!find_command_text(job)) {
        if (error_out) std::snprintf(error_out, kDeliveryErrorSize, "%s", "Quillon: No command text section in message.");
        return -1;
    }
    open_log(run);
    char line[1024];
    bool begun = false;
    int commands = 0;
    while (!run.stopped && !run.ended && read_message_line(job, line, sizeof line)) {
        // Empty lines before the first command are skipped; the first one after it ends the
        // commands, which keeps a signature below from being read as more.
        if (!skip_blanks(line)[0]) {
            if (begun) break;
            continue;
        }
        begun = true;
        // Checked before the line is run, so the command over the limit has no effect.
        // Unrecognized lines count as well.
        if (commands == kRobotCommandLimit) {
            robot_report_printf(run, REPORT_ERRORS,
                                " * Only the first %d commands of a message are carried out; the rest\n"
                                "   of this message was not read.\n",
                                kRobotCommandLimit);
            break;
        }
        ++commands;
        // A handler may read the message itself (BOUNCE, REMAIL): it leaves
        // the position where the commands go on.
        robot_run_command(run, line);
    }
    if (run.log) counted_fclose(run.log);
    // After a stop the handler's own failure text is kept, even when the reply could not be
    // queued.
    if (!send_reply(run) && !run.stopped) robot_fail(run, "Error creating reply.");
    // The result is that of the last recognized command, so an earlier failure followed by a
    // success returns 0 and is seen only in the reply.
    if (run.result < 0 && error_out) std::snprintf(error_out, kDeliveryErrorSize, "%s", run.failure.c_str());
    return run.result < 0 ? -1 : 0;
}
