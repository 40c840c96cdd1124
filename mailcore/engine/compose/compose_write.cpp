// Writes a builder's message as a text file: the header, then for a
// multipart message the preamble, the body part and one part per attachment.
// The file is opened in text mode, so every "\n" written here is CR LF on
// disk; copied files have their own CR LF line ends folded to "\n" first.
#include <windows.h>

#include <cstring>
#include <mutex>

#include "mailcore/engine/compose/builder_record.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/random/core_random.h"
#include "common/text/text_lines.h"
#include "mailcore/store/enclosures/binhex.h"
#include "mailcore/store/enclosures/uuencode.h"
#include "mailcore/store/mime/base64.h"
#include "mailcore/store/mime/quoted_printable.h"

namespace {

constexpr unsigned kBoundaryRandomRange = 64000;

const char* const kMultipartTypes[] = {"", "Multipart/Mixed", "Multipart/Alternative", "Multipart/Digest"};

// The counter of multipart messages since start-up, starting at a random value.
int next_boundary_count() {
    static std::mutex lock;
    static bool started = false;
    static int counter = 0;
    std::lock_guard<std::mutex> hold(lock);
    if (!started) {
        counter = static_cast<int>(random_below(kBoundaryRandomRange));
        started = true;
    }
    return counter++;
}

void make_boundary(char* out, size_t size) {
    char name[16];
    make_random_hex_name(name, sizeof name);
    int count = next_boundary_count();
    snprintf(out, size, "%s.%d.%d", name, count, static_cast<int>(random_below(kBoundaryRandomRange)));
}

// A header value on one line: a line break in a caller's text would end the
// header or forge further lines, so it becomes a blank.
void put_header_value(FILE* out, const char* text) {
    for (const char* at = text; *at; ++at) fputc(*at == '\r' || *at == '\n' ? ' ' : *at, out);
}

// A file name inside a quoted parameter: quotes and control characters go.
void put_quoted_name(FILE* out, const char* text) {
    fputc('"', out);
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at; ++at)
        fputc(*at == '"' || *at == '\\' || *at < 32 ? '_' : *at, out);
    fputc('"', out);
}

void put_charset_lines(FILE* out, int32_t flags) {
    if (flags & COMPOSE_8BIT)
        fputs("charset=ISO-8859-1\nContent-transfer-encoding: quoted-printable\n", out);
    else
        fputs("charset=US-ASCII\n", out);
}

// Copies a file's lines as they are (bytes kept, NUL included): a CR before
// a line feed goes, since the text stream writes the CR back; the last line
// gets a line end when it has none. 0 when the file cannot be opened.
int copy_lines(FILE* out, const char* path) {
    FILE* in = fopen(path, "rb");
    if (!in) return 0;
    char buffer[8192];
    size_t got;
    bool pending_cr = false;
    char last = '\n';
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            char c = buffer[i];
            if (pending_cr) {
                if (c != '\n') fputc('\r', out);
                pending_cr = false;
            }
            if (c == '\r') {
                pending_cr = true;
            } else {
                fputc(c, out);
            }
            last = c;
        }
    }
    if (pending_cr) fputc('\r', out);
    if (last != '\n') fputc('\n', out);
    fclose(in);
    return 1;
}

int copy_body(FILE* out, const char* path, int32_t flags) {
    if (!(flags & COMPOSE_8BIT)) return copy_lines(out, path);
    FILE* in = fopen(path, "rb");
    if (!in) return 0;
    qp_encode_stream(in, out);
    fclose(in);
    return 1;
}

void write_body_part(FILE* out, const message_builder* b, const char* boundary) {
    if (!b->body_path[0]) return;
    if (b->kind == COMPOSE_PLAIN) {
        copy_body(out, b->body_path, b->flags);
        return;
    }
    // A body that cannot be read is left out with its part header.
    if (GetFileAttributesA(b->body_path) == INVALID_FILE_ATTRIBUTES) return;
    fprintf(out, "\n--%s\n", boundary);
    fputs("Content-description: Mail message body\nContent-type: text/plain; ", out);
    put_charset_lines(out, b->flags);
    fputs("Content-disposition: Inline\n\n", out);
    copy_body(out, b->body_path, b->flags);
}

void write_attachment(FILE* out, const message_builder* b, const compose_attachment* a, const char* boundary) {
    bool whole = (a->flags & COMPOSE_WHOLE_MESSAGE) != 0;
    if (b->kind == COMPOSE_DIGEST && !whole) return;
    if (GetFileAttributesA(a->path) == INVALID_FILE_ATTRIBUTES) return;
    fprintf(out, "\n--%s\n", boundary);
    if (b->kind != COMPOSE_DIGEST) {
        const char* name = file_name_part(a->path);
        if (whole) {
            fputs("Content-type: Message/RFC822\n", out);
        } else {
            if (a->description[0]) {
                fputs("Content-description: ", out);
                put_header_value(out, a->description);
                fputc('\n', out);
            }
            switch (a->encoding) {
            case COMPOSE_TEXT:
                fputs("Content-type: text/plain\n", out);
                break;
            case COMPOSE_BINHEX:
                fputs("Content-type: application/Mac-Binhex40; name=", out);
                put_quoted_name(out, name);
                fputc('\n', out);
                break;
            default:
                fputs("Content-type: application/octet-stream; name=", out);
                put_quoted_name(out, name);
                if (a->type[0]) {
                    fputs("; type=", out);
                    put_quoted_name(out, a->type);
                }
                fputc('\n', out);
                break;
            }
            if (a->encoding != COMPOSE_TEXT) {
                fputs("Content-disposition: attachment; filename=", out);
                put_quoted_name(out, name);
                fputc('\n', out);
            }
            if (a->encoding == COMPOSE_BASE64 || a->encoding < 0 || a->encoding > COMPOSE_BINHEX)
                fputs("Content-transfer-encoding: BASE64\n", out);
            else if (a->encoding == COMPOSE_UUENCODE)
                fputs("Content-transfer-encoding: X-UUencode\n", out);
        }
    }
    fputc('\n', out);
    if (whole || a->encoding == COMPOSE_TEXT) {
        copy_lines(out, a->path);
    } else if (a->encoding == COMPOSE_BINHEX) {
        binhex_encode_file_to_stream(out, a->path);
    } else if (a->encoding == COMPOSE_UUENCODE) {
        uuencode_file_to_stream(out, a->path);
    } else if (FILE* in = fopen(a->path, "rb")) {
        base64_encode_stream(in, out);
        fclose(in);
    }
}

}  // namespace

int32_t compose_write_file(message_builder* builder, const char* path) {
    message_builder* b = valid_builder(builder);
    if (!b || !path || !b->to || !b->to[0]) return 0;
    FILE* out = fopen(path, "wt");
    if (!out) return 0;

    fputs("From: ", out);
    if (b->from)
        put_header_value(out, b->from);
    else
        fprintf(out, "postmaster@%s", builder_host_name());
    fputs("\nTo: ", out);
    write_address_list(out, b->to);
    if (b->cc) {
        fputs("Cc: ", out);
        write_address_list(out, b->cc);
    }
    if (b->subject) {
        fputs("Subject: ", out);
        put_header_value(out, b->subject);
        fputc('\n', out);
    }
    char date[64];
    fprintf(out, "Date: %s\n", format_packed_date(0, date, nullptr));
    fputs("MIME-Version: 1.0\nContent-type: ", out);
    char boundary[64] = "";
    if (b->kind != COMPOSE_PLAIN) {
        make_boundary(boundary, sizeof boundary);
        fprintf(out, "%s; Boundary=\"%s\"\n", kMultipartTypes[b->kind], boundary);
    } else {
        fputs("Text/plain; ", out);
        put_charset_lines(out, b->flags);
    }
    for (list_node* node = b->header_lines.first; node; node = node->next) {
        put_header_value(out, static_cast<const char*>(node->data));
        fputc('\n', out);
    }
    fputc('\n', out);

    if (b->kind != COMPOSE_PLAIN)
        fputs("This is a message in MIME format with multiple parts.\n"
              "If you are reading this, then your mail program does not\n"
              "understand the MIME format.\n",
              out);
    if (b->kind != COMPOSE_DIGEST) write_body_part(out, b, boundary);
    if (b->kind != COMPOSE_PLAIN) {
        for (list_node* node = b->attachments.first; node; node = node->next)
            write_attachment(out, b, static_cast<const compose_attachment*>(dlist_element(&b->attachments, node)),
                             boundary);
        fprintf(out, "\n--%s--\n", boundary);
    }
    bool written = fflush(out) == 0 && !ferror(out);
    fclose(out);
    if (!written) DeleteFileA(path);
    return written ? 1 : 0;
}
