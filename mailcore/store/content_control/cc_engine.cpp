/*
 * Runs a job's message past the content-control definitions that apply to its sender and reports
 * whether the job is to be killed. The entry points take the definitions lock, gather the sender's
 * details once and choose a route by the message's content headers. A plain message is scored in
 * one pass over the file; a multipart, encoded or HTML one is scored on its header first and then,
 * if needed, on extracted text parts that the definitions share. Definitions run in list order,
 * rule files are refreshed just before use, and a kill or a whitelist hit ends the scan early.
 */
#include "mailcore/store/content_control/cc_engine.h"

#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/addresses/classify_address.h"
#include "mailcore/engine/core/core_counters.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/queue/job_files.h"
#include "common/text/case_fold.h"
#include "mailcore/store/content_control/cc_rules.h"
#include "mailcore/store/content_control/cc_text_parts.h"

namespace {

constexpr source_id kSyntaxSource = 7300;

// What one job brings to every definition.
struct job_context {
    job_record* job;
    std::string sender;  // the envelope sender
    bool local_sender;
};

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(upcase_char_ext(static_cast<unsigned char>(c)));
    return text;
}

// The values of Content-Type and Content-Transfer-Encoding, upper-cased.
void read_content_headers(const char* path, std::string& type, std::string& encoding) {
    // When the file cannot be opened both strings stay as the caller passed them, which here means
    // empty.
    FILE* file = std::fopen(path, "rb");
    if (!file) return;
    std::string line, current;
    // Takes one whole header with its continuation lines joined. Text without a colon is ignored,
    // including the empty string of the first round, and a repeated header replaces the earlier
    // value.
    auto take = [&](const std::string& header) {
        size_t colon = header.find(':');
        if (colon == std::string::npos) return;
        std::string name = upper(header.substr(0, colon));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        size_t start = header.find_first_not_of(" \t", colon + 1);
        std::string value = start == std::string::npos ? "" : upper(header.substr(start));
        if (name == "CONTENT-TYPE") type = value;
        if (name == "CONTENT-TRANSFER-ENCODING") encoding = value;
    };
    int c;
    for (;;) {
        line.clear();
        bool any = false;
        while ((c = std::fgetc(file)) != EOF) {
            any = true;
            if (c == '\n') break;
            if (c != '\r' && line.size() < 8191) line.push_back(static_cast<char>(c));
        }
        // The blank line after the headers ends the reading, so body text cannot pass for a
        // header.
        if (!any || line.empty()) break;
        // A line that starts with a blank continues the header before it. A header is therefore
        // held in "current" until the next one starts, and a "boundary" or "charset" on a second
        // line is not lost.
        if (line[0] == ' ' || line[0] == '\t') {
            if (current.size() < 8191) current += line;
            continue;
        }
        take(current);
        current = line;
    }
    // The last header has no successor to trigger its handling.
    take(current);
    std::fclose(file);
}

bool applies(const cc_definition* d, const job_context& context) {
    if (!(d->flags & CC_ENABLED)) return false;
    // An apply_to value other than these three makes the definition apply to no message.
    return d->apply_to == CC_APPLY_ALL || (d->apply_to == CC_APPLY_LOCAL && context.local_sender) ||
           (d->apply_to == CC_APPLY_NON_LOCAL && !context.local_sender);
}

// The pointers lead into the shared list, so they hold only while the caller keeps the definitions
// lock.
std::vector<cc_definition*> applying(const job_context& context) {
    std::vector<cc_definition*> found;
    list_header* list = cc_definition_list();
    for (list_node* n = list->first; n; n = n->next) {
        auto* d = static_cast<cc_definition*>(dlist_element(list, n));
        if (applies(d, context)) found.push_back(d);
    }
    return found;
}

void count_weight(int weight, int trigger) {
    // The blacklist weight is a marker rather than a score, so it is tested before the
    // comparisons. With a trigger of 50, a weight of 120 counts as 2X, 60 as a plain trigger, and
    // 49 is not counted.
    if (weight == kCcWeightBlacklisted) {
        core_counter(CTR_UCC_BLACKLIST);
    } else if (weight >= 2 * trigger) {
        core_counter(CTR_UCC_TRIGGERS_2X);
    } else if (weight >= trigger) {
        core_counter(CTR_UCC_TRIGGERS);
    }
}

int evaluate_file(const char* path, cc_definition* d, int flags, const job_context& context) {
    FILE* file = std::fopen(path, "rb");
    // An unreadable file scores 0, and the callers take no action on that.
    if (!file) return 0;
    int weight = evaluate_cc_rules(file, d, flags, context.sender.c_str());
    std::fclose(file);
    return weight;
}

// Accepts a null job; the sender is then empty and counts as non-local, as it does for a job
// without an envelope sender.
job_context context_of(job_record* job) {
    job_context context{job, "", false};
    job_info info{};
    if (job && get_job_info(job, &info) && info.sender) context.sender = info.sender;
    if (!context.sender.empty()) {
        char user[kResolvedUserSize], host[kResolvedHostSize];
        int result = classify_address(context.sender.c_str(), user, host);
        context.local_sender = result == ADDRESS_LOCAL || result < -1;
    }
    return context;
}

int scan_single(const job_context& context, const char* path);
int scan_multipart(const job_context& context, const char* path);

int scan_single(const job_context& context, const char* path) {
    std::string type, encoding;
    read_content_headers(path, type, encoding);
    // Rules cannot be matched usefully against encoded text or markup, so such a message takes the
    // route that works on extracted text, even though it has a single part.
    if (encoding.find("BASE64") != std::string::npos || encoding.find("QUOTED-PRINTABLE") != std::string::npos ||
        type.find("TEXT/HTML") != std::string::npos)
        return scan_multipart(context, path);
    for (cc_definition* d : applying(context)) {
        d->html_findings = 0;
        d->html_comments = 0;
        refresh_cc_rule_set(d);
        int weight = evaluate_file(path, d, CC_EVAL_HEADER | CC_EVAL_BODY | CC_EVAL_LISTS, context);
        count_weight(weight, d->trigger);
        // A whitelisted message is passed to the action as well, but the result cannot kill it.
        if (weight != 0 && act_on_cc_weight(context.job, path, weight, d) == 1 && weight != kCcWeightWhitelisted)
            return 1;
        // A whitelist hit ends the scan for the definitions further down the list too.
        if (weight == kCcWeightWhitelisted) {
            core_counter(CTR_UCC_WHITELIST);
            return 0;
        }
    }
    return 0;
}

int scan_multipart(const job_context& context, const char* path) {
    std::vector<cc_text_part> parts;
    bool extracted = false;
    // The destructor deletes the extracted copies on each of the returns below.
    struct cleanup {
        std::vector<cc_text_part>& parts;
        ~cleanup() { delete_cc_text_parts(parts); }
    } remove_copies{parts};

    for (cc_definition* d : applying(context)) {
        refresh_cc_rule_set(d);
        d->html_findings = 0;
        d->html_comments = 0;
        // Header and lists come first because they need no extraction; when they already reach the
        // trigger, the parts are not looked at for this definition.
        int weight = evaluate_file(path, d, CC_EVAL_HEADER | CC_EVAL_LISTS, context);
        if (weight == kCcWeightWhitelisted) {
            core_counter(CTR_UCC_WHITELIST);
            act_on_cc_weight(context.job, path, weight, d);
            return 0;
        }
        if (weight < d->trigger) {
            // The copies are made the first time a definition needs them
            // and shared by the ones after it.
            if (!extracted) {
                extracted = true;
                if (!extract_cc_text_parts(path, parts)) return 0;
            }
            long long scanned = 0;
            for (const cc_text_part& part : parts) {
                // The test uses the bytes of the parts already scanned, so the part that crosses
                // the limit is still read whole. With max_size 100 and parts of 80, 50 and 30
                // bytes, the first two are scanned and the third is not. Zero means no limit.
                if (d->max_size > 0 && scanned > d->max_size) break;
                if (part.html) {
                    // Collected before the part is evaluated, so the evaluation is handed a
                    // definition that covers this part and the HTML parts before it.
                    d->html_findings |= part.findings;
                    d->html_comments += part.comments;
                }
                scanned += part.bytes;
                const int flags = CC_EVAL_BODY | CC_EVAL_KEEP | CC_EVAL_NO_HEADER;
                // A part without a path has its text in memory; the others are read from their
                // files. The weight is replaced and not added to, so the last value counts.
                weight = part.path.empty() ? evaluate_cc_text(part.text, d, flags, context.sender.c_str())
                                           : evaluate_file(part.path.c_str(), d, flags, context);
                if (weight >= d->trigger) break;
            }
        }
        count_weight(weight, d->trigger);
        if (weight != 0 && act_on_cc_weight(context.job, path, weight, d) == 1 && weight != kCcWeightWhitelisted)
            return 1;
    }
    return 0;
}

}  // namespace

int refresh_cc_rule_set(cc_definition* d) {
    if (!d->rule_file[0]) return 1;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // For a missing file the data stays zero. That time is not later than a stored one, but the
    // size differs if the old file was not empty, so its disappearance causes one reload.
    bool exists = GetFileAttributesExA(d->rule_file, GetFileExInfoStandard, &data) != 0;
    bool changed = !d->rules_loaded || CompareFileTime(&data.ftLastWriteTime, &d->rule_time) > 0 ||
                   data.nFileSizeLow != d->rule_size;
    if (!changed) return 1;
    // Time and size are stored before parsing, so a file with errors is not parsed and reported
    // again for each message, but only once it changes.
    d->rule_time = data.ftLastWriteTime;
    d->rule_size = exists ? data.nFileSizeLow : 0;
    d->rules_loaded = 1;
    std::vector<cc_parse_problem> problems;
    load_cc_rule_file(d->rule_file, d, &problems);
    // The message shows the bare file name, cut to 20 characters by the format.
    const char* name = std::strrchr(d->rule_file, '\\');
    name = name ? name + 1 : d->rule_file;
    // Every error is named; the rules without one stay in force.
    for (const cc_parse_problem& p : problems) {
        write_system_message_fmt(kSyntaxSource, MSG_NORMAL,
                                 "Content control: syntax error, line %d in %.20s (column %d: %s)", p.line, name,
                                 p.column, cc_parse_error_text(p.code));
    }
    return 1;
}

int scan_cc_single(job_record* job, const char* message_path) {
    // Held for the whole scan, since the scan writes findings and reloaded rules into the shared
    // definitions.
    cc_definitions_lock lock;
    return scan_single(context_of(job), message_path);
}

int scan_cc_multipart(job_record* job, const char* message_path) {
    cc_definitions_lock lock;
    return scan_multipart(context_of(job), message_path);
}

int apply_content_control(job_record* job) {
    if (!job || (get_job_flags(job) & JF_NOFILTER)) return 0;
    cc_definitions_lock lock;
    bool any = false;
    list_header* list = cc_definition_list();
    // Stops at the first enabled definition; with none, the job's data file is not even asked for.
    for (list_node* n = list->first; n && !any; n = n->next)
        any = (static_cast<cc_definition*>(dlist_element(list, n))->flags & CC_ENABLED) != 0;
    if (!any) return 0;
    job_context context = context_of(job);
    char path[MAX_PATH];
    if (!get_job_data_file_path(job, path, sizeof path)) return 0;
    std::string type, encoding;
    read_content_headers(path, type, encoding);
    // The value is already upper-cased and free of leading blanks, so "multipart/mixed" passes
    // this prefix test. Everything else goes to scan_single, which may still hand it on.
    int result = type.rfind("MULTIPART", 0) == 0 ? scan_multipart(context, path) : scan_single(context, path);
    // Has to follow the scan, which reads the message through the path obtained above.
    release_job_data_file(job);
    return result;
}
