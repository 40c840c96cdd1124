/*
 * Collects postings in a list's digest file and later mails that file as one multipart message.
 * Appending writes a separator line and the list copy of the posting; the separator is random,
 * chosen with the first part and read back from the head of the file for later ones. The digest
 * run walks the lists, picks those whose file is old or large enough and, under the list's lock,
 * builds a job from header, index, collected parts and signature, putting a fresh MIME boundary in
 * place of the separator. What is collected lives only in the files, so they are deleted only when
 * the queue has the job or when no member takes the digest.
 */
#include "mailcore/store/lists/list_digest.h"

#include <windows.h>

#include <cstring>
#include <ctime>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/files/counted_files.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/paths/core_paths.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/random/secure_random.h"
#include "mailcore/store/lists/list_copy_header.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_mail.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/list_template.h"
#include "mailcore/store/lists/list_texts.h"
#include "mailcore/store/lists/membership_file.h"

namespace {

std::string digest_directory() {
    char scratch[MAX_PATH];
    get_scratch_directory(scratch, sizeof scratch);
    return scratch[0] ? scratch : base_directory();
}

// The name comes from the list's definition and ends up in a path that is written and deleted.
// Separators, the colon and the two dot names are refused so that the joined path stays in the
// digest directory.
bool plain_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

// The part of a digest file before its extension.
std::string without_extension(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    // A dot counts only after the last separator: "a.b\news" stays whole, while "a.b\news.dig"
    // becomes "a.b\news".
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

bool write_text(FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Copies a text file's lines (from the second when skip_first) into the job
// with CR LF ends; false when it cannot be read.
bool copy_lines(const std::string& path, job_record* job, bool skip_first) {
    FILE* in = counted_fopen(path.c_str(), "rb");
    if (!in) return false;
    char line[1100];
    bool first = true, ok = true, ended = true;
    while (ok && std::fgets(line, sizeof line, in)) {
        size_t length = std::strcspn(line, "\r\n");
        bool line_start = ended;
        // A line longer than the buffer arrives in several pieces. ended tells whether this piece
        // reached the line end, so CR LF is added once per source line and not at each cut; a last
        // line without an end gets none.
        ended = line[length] != '\0';
        if (line_start && first) {
            first = false;
            if (skip_first) {
                if (!ended) { // the rest of a long first line goes too
                    while (std::fgets(line, sizeof line, in) && !std::strpbrk(line, "\n")) {}
                    ended = true;
                }
                continue;
            }
        }
        std::string text(line, length);
        if (ended) text += "\r\n";
        ok = append_job_data(job, text.data(), static_cast<int>(text.size())) != 0;
    }
    counted_fclose(in);
    return ok;
}

// "=_" and 32 hexadecimal digits from the system's random source: a text no
// posting can be made to hold without knowing it (and "=_" is no quoted-
// printable or Base64 text either). "" when the source fails.
std::string random_token(const char* kind) {
    unsigned char bytes[16];
    // The empty text is the sign of failure; both users of a token give up on it rather than go on
    // with a guessable one.
    if (!secure_random_bytes(bytes, sizeof bytes)) return "";
    std::string token = std::string("=_") + kind;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

// The separator the digest file's parts begin with: its first line after
// the leading empty one. "" when the file is missing or empty.
std::string file_separator(const std::string& path) {
    FILE* in = counted_fopen(path.c_str(), "rb");
    if (!in) return "";
    // Room enough for a separator line: 4 bytes of CR LF and hyphens, 39 of "=_part_" with its 32
    // digits, and the line end.
    char head[160] = "";
    size_t n = std::fread(head, 1, sizeof head - 1, in);
    counted_fclose(in);
    head[n] = '\0';
    if (std::strncmp(head, "\r\n--", 4) != 0) return "";
    size_t end = std::strcspn(head + 4, "\r\n");
    // Without a line end among the bytes read the separator may be cut short, so it is not used.
    if (head[4 + end] == '\0') return "";
    return std::string(head + 4, end);
}

// Reads a text in blocks and tells whether the needle occurs in it anywhere
// (also across two blocks).
template <typename Read>
bool text_contains(const std::string& needle, Read read) {
    // An empty needle would be found in any text, and the needle.size() - 1 below would wrap.
    if (needle.empty()) return false;
    std::string window;
    char block[8192];
    int got;
    while ((got = read(block, static_cast<int>(sizeof block))) > 0) {
        window.append(block, static_cast<size_t>(got));
        if (window.find(needle) != std::string::npos) return true;
        // Keeps the longest tail in which a match can have begun without being complete: 38 bytes
        // for a needle of 39. The window thus never exceeds one block plus that tail.
        if (window.size() >= needle.size()) window.erase(0, window.size() - (needle.size() - 1));
    }
    return false;
}

bool file_contains(const std::string& path, const std::string& needle) {
    FILE* in = counted_fopen(path.c_str(), "rb");
    if (!in) return false;
    bool found = text_contains(needle, [&](char* b, int size) { return static_cast<int>(std::fread(b, 1, size, in)); });
    counted_fclose(in);
    return found;
}

bool posting_contains(job_record* posting, const std::string& needle) {
    // Leaves the posting at its start, not where the caller had it; distribute_to_list puts its
    // own position back with posting_position.
    rewind_job(posting, 2);
    bool found = text_contains(needle, [&](char* b, int size) { return read_job_data_piece(posting, b, size); });
    rewind_job(posting, 2);
    return found;
}

// A MIME boundary for the digest that none of its postings holds.
std::string digest_boundary(const std::string& path) {
    // A clash of 16 random bytes is next to impossible, so the loop mainly sets a bound. The kind
    // "digest_" also keeps the boundary different from the "part_" separator in the same file.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string boundary = random_token("digest_");
        if (boundary.empty()) return "";
        if (!file_contains(path, boundary)) return boundary;
    }
    return "";
}

// Copies the digest file's lines into the job with CR LF ends; its parts'
// separator lines become the MIME boundary's.
bool copy_digest_lines(const std::string& path, job_record* job, const std::string& separator,
                       const std::string& boundary) {
    FILE* in = counted_fopen(path.c_str(), "rb");
    if (!in) return false;
    const std::string from = "--" + separator, to = "--" + boundary;
    char line[1100];
    bool ok = true, ended = true;
    while (ok && std::fgets(line, sizeof line, in)) {
        size_t length = std::strcspn(line, "\r\n");
        bool line_start = ended;
        ended = line[length] != '\0';
        std::string text(line, length);
        // Only a whole line equal to the separator is exchanged. It must start after a line end
        // and reach its own end within this piece, so a longer line that merely contains the text
        // stays as it is.
        if (line_start && ended && text == from) text = to;
        if (ended) text += "\r\n";
        ok = append_job_data(job, text.data(), static_cast<int>(text.size())) != 0;
    }
    counted_fclose(in);
    return ok;
}

long long file_created_seconds(const std::string& path, long long* size_out) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    *size_out = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    ULARGE_INTEGER created;
    created.LowPart = data.ftCreationTime.dwLowDateTime;
    created.HighPart = data.ftCreationTime.dwHighDateTime;
    // File times count steps of 100 nanoseconds from 1601. The division gives seconds and the
    // subtraction moves the start to 1970, so that the result compares with time():
    // 116444736000000000 steps become 0.
    return static_cast<long long>(created.QuadPart / 10000000ULL) - 11644473600LL;
}

std::string digest_subject(const list_definition& list) {
    SYSTEMTIME local;
    GetLocalTime(&local);
    char subject[160];
    // wMonth counts from 1 and the name table from 0: January gives (1 + 11) % 12 = 0, December 23
    // % 12 = 11.
    std::snprintf(subject, sizeof subject, "%.20s mailing list digest, %s, %d %s %d", list.name,
                  kDayNames[local.wDayOfWeek % 7], local.wDay, kMonthNames[(local.wMonth + 11) % 12], local.wYear);
    return subject;
}

// Sends one due digest; the caller holds the list's lock.
void send_digest(list_definition& list, const std::string& path) {
    membership_handle* members = open_membership_file(&list, 1);
    if (!members) return;
    std::string host = local_mail_config().myname;
    std::string sender = list.errors_to[0] ? accepted_list_sender(list.errors_to) : list_mail_sender();
    job_record* job = create_job(QUEUE_CORE, sender.c_str(), nullptr, JF_NOFILTER);
    int recipients = 0;
    bool ok = job != nullptr;
    member_record member{};
    member.size = sizeof member;
    while (ok && read_next_member(members, &member, 2) == 1) {
        // 'D' in the first option marks a digest member, the same test read_members makes when it
        // counts them.
        if (member.options[0] != 'D' || !member.address[0]) continue;
        ok = add_job_recipient(job, member.address) != 0;
        recipients++;
    }
    close_membership_file(members);
    // Two cases meet here and ok tells them apart. If the job or a recipient failed, the files
    // stay for another run; if all went well but nobody was added, they are deleted.
    if (!ok || recipients == 0) {
        if (job) requeue_job(job, 1);
        // Nobody wants this digest any more: it goes.
        if (ok) {
            DeleteFileA(path.c_str());
            DeleteFileA(digest_index_path(list).c_str());
        }
        return;
    }
    std::string from = list_from_text(list);
    std::string subject = digest_subject(list);
    std::string separator = file_separator(path);
    std::string boundary = digest_boundary(path);
    // Both texts are settled before anything is written to the job, since the header already names
    // the boundary.
    if (separator.empty() || boundary.empty()) {
        // The collection stays for the next run.
        requeue_job(job, 1);
        return;
    }
    list_copy_request request;
    request.list = &list;
    request.from_text = from.c_str();
    request.subject = subject.c_str();
    request.digest = true;
    request.boundary = boundary.c_str();
    ok = write_list_message_headers(nullptr, job, request) == 1;
    char date[96];
    make_date_header(date, sizeof date);
    std::string index = digest_index_path(list);
    if (ok && path_kind(index.c_str()) == 1) {
        // The empty line right after the boundary ends the part's own MIME header. Inside
        // multipart/digest such a part is a message by default, so From, Subject and date are the
        // header of the enclosed message.
        std::string part = "\r\n--" + boundary + "\r\n\r\nFrom: " + from +
                           "\r\nSubject: Index\r\n" + date + "\r\n\r\n";
        ok = append_job_data(job, part.data(), static_cast<int>(part.size())) != 0 &&
             copy_lines(index, job, false);
    }
    // Each step runs only if those before it succeeded, so the first failure carries through to
    // the single check below.
    ok = ok && copy_digest_lines(path, job, separator, boundary);
    if (ok && list.list_signature[0]) {
        FILE* signature = counted_fopen(list.list_signature, "rb");
        char first[256] = "";
        // A signature file that is missing or empty leaves this false, and the digest goes out
        // without that part.
        bool has_line = signature && std::fgets(first, sizeof first, signature);
        if (signature) counted_fclose(signature);
        if (has_line) {
            first[std::strcspn(first, "\r\n")] = '\0';
            std::string part = "\r\n--" + boundary + "\r\n\r\nFrom: " + from +
                               "\r\nSubject: " + first + "\r\n" + date + "\r\n\r\n";
            // The first line has served as the subject, so copy_lines is told to leave it out of
            // the body.
            ok = append_job_data(job, part.data(), static_cast<int>(part.size())) != 0 &&
                 copy_lines(list.list_signature, job, true);
        }
    }
    // The two hyphens after the boundary mark the end of the whole multipart body; parts written
    // after this line would be ignored.
    std::string end = "\r\n--" + boundary + "--\r\n";
    ok = ok && append_job_data(job, end.data(), static_cast<int>(end.size())) != 0;
    if (!ok) {
        // The collection stays for the next run.
        requeue_job(job, 1);
        return;
    }
    // The collection goes only once the queue has the digest.
    bool queued = close_job(job) == 1;
    release_job(job);
    if (!queued) return;
    DeleteFileA(index.c_str());
    DeleteFileA(path.c_str());
}

}  // namespace

// Callers take the empty text to mean that the list has no digest, so an unusable DIGEST_NAME
// turns digests off instead of causing an error.
std::string digest_file_path(const list_definition& list) {
    std::string name(list.digest_name, strnlen(list.digest_name, sizeof list.digest_name));
    if (!plain_file_name(name)) return "";
    char path[MAX_PATH];
    if (!join_path(path, sizeof path, digest_directory().c_str(), name.c_str())) return "";
    return path;
}

// "news.dig" gets the index "news.D$X" in the same directory.
std::string digest_index_path(const list_definition& list) {
    std::string digest = digest_file_path(list);
    return digest.empty() ? "" : without_extension(digest) + ".D$X";
}

int append_digest_part(const list_definition& list, job_record* posting, const char* from_text,
                       const char* subject, const char* message_id, long* part_start_out) {
    std::string path = digest_file_path(list);
    if (path.empty()) return 0;
    // Every part of the file begins with the file's own secret separator,
    // chosen when its first part is written; a posting that holds it would
    // end its part early and pass its own parts off as others' postings.
    std::string separator = file_separator(path);
    if (separator.empty()) separator = random_token("part_");
    if (separator.empty() || posting_contains(posting, separator)) return 0;
    FILE* digest = counted_fopen(path.c_str(), "ab");
    if (!digest) return 0;
    std::fseek(digest, 0, SEEK_END);
    // The leading CR LF closes a last line the previous part may have left open, and at the start
    // of a new file it is the head file_separator looks for. The position is taken after this
    // line, so that copy_digest_tail yields the copy without the separator.
    bool ok = write_text(digest, "\r\n--" + separator + "\r\n\r\n");
    *part_start_out = std::ftell(digest);
    list_copy_request request;
    request.list = &list;
    request.from_text = from_text;
    request.subject = subject;
    request.posting = posting;
    request.message_id = message_id;
    ok = ok && write_list_message_headers(digest, nullptr, request) == 1;
    // The close stands first so that it happens even when a write has failed; data that cannot be
    // flushed at the close makes the part count as failed too.
    ok = counted_fclose(digest) == 0 && ok;
    if (!ok) return 0;
    // The posting is already in the digest here, so trouble with the index does not change the
    // result.
    if (list.digest_index) {
        std::string index = digest_index_path(list);
        // The index is started from the template when it does not exist, as after a digest run has
        // removed it.
        if (path_kind(index.c_str()) != 1) {
            char template_path[MAX_PATH];
            if (base_dir_path(template_path, sizeof template_path, list.moderated ? "LISTIDXM.TOL" : "LISTIDX.TOL")) {
                std::string host = local_mail_config().myname;
                const char* parameters[10] = {list.name, host.c_str(), list.title, list.moderator};
                expand_list_template(template_path, index.c_str(), parameters);
            }
        }
        // Asked again because the template may not have produced a file; in that case no entry is
        // written.
        if (path_kind(index.c_str()) == 1) {
            if (FILE* out = counted_fopen(index.c_str(), "ab")) {
                std::string entry = std::string("  ") + subject + "\n    -- " + from_text + "\n";
                write_text(out, entry);
                counted_fclose(out);
            }
        }
    }
    return 1;
}

int copy_digest_tail(const list_definition& list, long position, FILE* output) {
    std::string path = digest_file_path(list);
    FILE* digest = path.empty() ? nullptr : counted_fopen(path.c_str(), "rb");
    if (!digest) return 0;
    // The position is the one append_digest_part reported. The tail is that one part only while
    // the caller keeps the list's lock, as a later append would lengthen it.
    std::fseek(digest, position, SEEK_SET);
    char block[8192];
    size_t n;
    bool ok = true;
    while (ok && (n = std::fread(block, 1, sizeof block, digest)) > 0) ok = std::fwrite(block, 1, n, output) == n;
    counted_fclose(digest);
    return ok ? 1 : 0;
}

void send_due_digests() { send_due_digests_at(static_cast<long long>(std::time(nullptr))); }

void send_due_digests_at(long long now) {
    for (int ordinal = 1; ordinal <= kMaxLists; ordinal++) {
        list_definition list{};
        // Ordinals run without gaps from 1, so the first one that is not found ends the run.
        if (find_list(&list, nullptr, ordinal, nullptr, nullptr, nullptr) != 0) break;
        std::string path = digest_file_path(list);
        if (path.empty()) continue;
        long long size = 0;
        long long created = file_created_seconds(path, &size);
        // No digest file means that nothing has been collected.
        if (created < 0) continue;
        // The age counts from the file's creation in whole hours, so later postings do not put the
        // digest off. After 23 hours 59 minutes the value is 23, not yet due with a DIGEST_MAXWAIT
        // of 24.
        long long hours = (now - created) / 3600;
        bool due = hours >= list.digest_maxwait || size >= list.digest_maxsize;
        if (!due) continue;
        // A list that is busy is passed over; its files stay and are looked at again on the next
        // run.
        if (lock_list(list.name, 3) != 1) continue;
        send_digest(list, path);
        unlock_list(list.name);
    }
}
