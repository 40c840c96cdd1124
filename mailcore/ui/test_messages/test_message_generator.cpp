/*
 * Asks for the settings of a test run and submits that many generated messages.
 * generate_test_messages edits a copy of g_settings in the dialog, stores it on OK and passes it
 * to submit_test_messages. That function expands the templates afresh for each message, writes a
 * random body to a temporary file and submits both through one reused builder. All of this runs on
 * the calling thread, so the call returns after the last message.
 */
#include "mailcore/ui/test_messages/test_message_generator.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/window/window_placement.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/ui/framework/dialog_font.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/test_messages/test_message_text.h"
#include "mailcore/ui/test_messages/test_messages_resources.h"

namespace {

// Replaced as a whole after OK; a cancelled dialog never reaches it.
test_message_settings g_settings;

std::string host_name() {
    const char* host = current_core_config().myname;
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    return host ? host : "";
}

void show_number(HWND dialog, int id, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetDlgItemTextA(dialog, id, text);
}

// Text without a leading number reads as 0 and "12abc" as 12; no range is checked here.
int read_number(HWND dialog, int id) {
    char text[16] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return std::atoi(text);
}

// Works directly on the structure passed as the dialog parameter, kept in DWLP_USER. OK writes all
// six fields back; Cancel writes none.
INT_PTR CALLBACK gendata_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* settings = reinterpret_cast<test_message_settings*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        settings = reinterpret_cast<test_message_settings*>(lparam);
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        apply_dialog_font(dialog);
        center_window(dialog);
        show_number(dialog, IDC_GEN_COUNT, settings->count);
        for (int id : {IDC_GEN_SENDER, IDC_GEN_RECIPIENT, IDC_GEN_SUBJECT}) {
            // 255 characters and the terminating null fill the 256-byte buffers exactly.
            SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 255, 0);
        }
        SetDlgItemTextA(dialog, IDC_GEN_SENDER, settings->sender);
        SetDlgItemTextA(dialog, IDC_GEN_RECIPIENT, settings->recipient);
        SetDlgItemTextA(dialog, IDC_GEN_SUBJECT, settings->subject);
        show_number(dialog, IDC_GEN_LOW, settings->low);
        show_number(dialog, IDC_GEN_HIGH, settings->high);
        SetFocus(GetDlgItem(dialog, IDC_GEN_COUNT));
        // FALSE keeps the focus set just above; TRUE would let the dialog manager choose the
        // control.
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            settings->count = read_number(dialog, IDC_GEN_COUNT);
            GetDlgItemTextA(dialog, IDC_GEN_SENDER, settings->sender, sizeof settings->sender);
            GetDlgItemTextA(dialog, IDC_GEN_RECIPIENT, settings->recipient, sizeof settings->recipient);
            GetDlgItemTextA(dialog, IDC_GEN_SUBJECT, settings->subject, sizeof settings->subject);
            settings->low = read_number(dialog, IDC_GEN_LOW);
            settings->high = read_number(dialog, IDC_GEN_HIGH);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

// A count of zero or less submits nothing. Messages that fail are skipped, so the result can be
// lower than the count.
int submit_test_messages(const test_message_settings& settings) {
    message_builder* builder = compose_new(COMPOSE_PLAIN, 0);
    if (!builder) return 0;
    // Seeded once per process, at the first call; later runs continue the sequence instead of
    // repeating it.
    static std::mt19937 random(GetTickCount() ^ GetCurrentProcessId());
    const std::string host = host_name();
    int submitted = 0;
    for (int i = 0; i < settings.count; ++i) {
        // Expanded once and kept, because the envelope sender is taken from it below. A second
        // expansion of "~RAND(1,100)~" could draw another number, and envelope and From would
        // differ.
        const std::string from = expand_test_template(settings.sender, host, random);
        compose_set_field(builder, COMPOSE_FROM, from.c_str());
        compose_set_field(builder, COMPOSE_TO, expand_test_template(settings.recipient, host, random).c_str());
        compose_set_field(builder, COMPOSE_SUBJECT, expand_test_template(settings.subject, host, random).c_str());
        char body[MAX_PATH];
        if (!make_temp_file_name(body, sizeof body) || !write_test_body(body, settings.low, settings.high, random)) {
            continue;
        }
        compose_set_field(builder, COMPOSE_BODY_FILE, body);
        // The envelope carries the bare address of the From text.
        char sender[kTestTemplateSize] = "";
        extract_address(sender, from.c_str(), sizeof sender);
        if (job_record* job = compose_submit(builder, sender)) {
            // The job is closed before this function gives up its reference; only a submission
            // that returned a job is counted.
            close_job(job);
            release_job(job);
            ++submitted;
        }
        // Removes the temporary body whether or not a job came back.
        DeleteFileA(body);
    }
    compose_free(builder);
    return submitted;
}

int generate_test_messages() {
    // Edited in a copy: a cancelled dialog leaves the settings as they were.
    test_message_settings edited = g_settings;
    if (!edited.sender[0]) {
        // The host name is written in directly, not as an "~ENV(HOSTNAME)~" code, so after OK the
        // stored sender keeps this name.
        std::snprintf(edited.sender, sizeof edited.sender, "\"E-Mail Administrator\" <postmaster@%s>",
                      host_name().c_str());
    }
    focus_keeper focus;
    if (DialogBoxParamA(dialog_module(), "GENDATA", dialog_owner(), gendata_proc,
                        reinterpret_cast<LPARAM>(&edited)) != IDOK) {
        return 0;
    }
    g_settings = edited;
    // The count from submit_test_messages cannot tell a missing builder from a run that submitted
    // nothing, so a trial builder decides the result. 1 therefore says nothing about how many
    // messages went out.
    message_builder* probe = compose_new(COMPOSE_PLAIN, 0);
    if (!probe) return 0;
    compose_free(probe);
    submit_test_messages(g_settings);
    return 1;
}

void test_messages_command(HWND, UINT) { generate_test_messages(); }
