// The foldering interface: every folder format is a block of entry points
// (format_module) that the mail store calls for each folder and message
// operation, and the two records that cross it, folder_record and
// message_summary. Outside protocol modules get these records by pointer and
// the new-mail cache and the Unix-mailbox index store summaries verbatim, so
// every layout here is fixed to the byte on the 32-bit target.
#pragma once

#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/engine/dates/packed_date.h"

struct folder_record;
struct message_summary;
struct format_module;

// Slots of format_module_table.
enum format_slot : uint16_t {
    FORMAT_SLOT_SINGLE_FILE = 0,
    FORMAT_SLOT_VERSION2 = 1,  // the default for new folders
    FORMAT_SLOT_NEW_MAIL = 2,
    FORMAT_SLOT_SYSTEMWIDE = 3,
    FORMAT_SLOT_UNIX_MAILBOX = 4,
    FORMAT_SLOT_COUNT = 20,
};

// The only capability bit the store itself tests: such a module supplies no
// messages to the mailbox's new-mail folder.
constexpr uint32_t FORMAT_CAP_NO_NEW_MAIL = 0x02;

// Codes of the control entry.
enum format_control_code : int {
    FMCTL_CAPABILITY = 1025,
    FMCTL_MAINTAIN = 1026,
    FMCTL_FEATURES = 1027,
    FMCTL_LOCATION_DIRECTORY = 1028,
    FMCTL_REPLACE_MESSAGE_FILE = 1029,
    FMCTL_REFUSE_SHARED_TRAY = 1030,
    FMCTL_TRAY_BEFORE_PLACING = 1033,
    FMCTL_DISPLAY_NAME = 1034,
    FMCTL_TRAY_REMOVED = 1035,
    FMCTL_LOCATION_REMOVED = 1037,
    FMCTL_RESCAN = 1040,
    FMCTL_RECOUNT = 1041,
    FMCTL_FOLDER_FILE_NAME = 1280,
    FMCTL_MAILBOX_DIRECTORY = 1281,
};

// Query code of format_module_query.
constexpr int FORMAT_QUERY_FOLDER_INSTANCE = 2048;

// Notifications the store posts to a folder's owner window.
enum folder_notification : unsigned {
    FOLDER_NOTIFY_RENAMED = 1174,
    FOLDER_NOTIFY_MESSAGE_DELETED = 1175,
    FOLDER_NOTIFY_MESSAGE_ADDED = 1176,
};

// Flag bits of message_summary.flags.
enum summary_flag : uint32_t {
    MSG_FILE_ENCLOSURE = 0x01,
    MSG_UUENCODED_ENCLOSURE = 0x02,
    MSG_ENCRYPTED = 0x04,
    MSG_EXPIRED = 0x10,
    MSG_READ = 0x80,
    MSG_ALTERNATIVE = 0x100,
    MSG_HTML = 0x200,
    MSG_CIRCULATION = 0x400,
    MSG_RFC822 = 0x800,
    MSG_CONFIRM_READING = 0x2000,
    MSG_RTF = 0x10000,
    MSG_COPY_TO_SELF = 0x20000,
    MSG_DELETED = 0x40000,
    MSG_MIME = 0x80000,
    MSG_HIGH_PRIORITY = 0x400000,
    MSG_BINHEX_ENCLOSURE = 0x800000,
    MSG_INTERNET_HEADER = 0x2000000,
    MSG_HAS_ANNOTATION = 0x4000000,
    MSG_ENCLOSURE_INFO = 0x8000000,
    MSG_MULTIPART = 0x20000000,
    MSG_ENRICHED = 0x40000000,
    MSG_PROTECTED = 0x80000000u,
};
// Second flag word.
constexpr uint32_t MSG2_IN_NEW_MAIL_FOLDER = 0x01;
constexpr uint32_t MSG2_MODULE_MARK = 0x02;

// Flag bits of folder_record.flags.
enum folder_flag : uint32_t {
    FOLDER_OPEN = 0x01,
    FOLDER_SHARED_UNSAVED = 0x04,
    FOLDER_LINKED = 0x80,
    FOLDER_ON_NEW_MAIL = 0x10000,
};

// open_message flag: append a new message to the folder.
constexpr int OPEN_MESSAGE_APPEND = 0x10;

#pragma pack(push, 1)

// A date as a message or a summary holds it: packed_date plus the signed
// number of half hours to add to reach UTC.
struct zoned_date {
    packed_date date;
    int8_t zone;
};

struct message_summary {
    uint32_t zero;
    uint32_t flags;
    uint32_t flags2;
    char id[14];
    char from[42];
    char subject[50];
    zoned_date local_date;
    zoned_date written_date;
    uint32_t size;
    int16_t colour;
    uint8_t reserved1[2];
    char file_name[34];
    folder_record* folder;
    uint32_t reserved2;
    uintptr_t record_number;  // single-message file: the attached path
    uint32_t master_offset;   // single-message file: the attach flags
};

struct folder_record {
    char name[50];
    char id[34];
    uint32_t flags;
    int32_t unread;
    int32_t messages;
    list_header* summaries;  // points at summary_list below
    list_node* walk_node;
    uint16_t module_slot;
    uint16_t location;
    uint32_t owner_window;
    int16_t open_count;
    void* mailbox;  // the owning mailbox_record
    uint8_t reserved1[4];
    char file_name[20];
    void* open_file;
    list_header summary_list;  // element size 192, copy mode 1
    uint8_t reserved2[8];
};

// The stored form of a summary in a version-2 folder index.
struct IMESSAGE {
    uint32_t flags;
    uint32_t offset;
    uint16_t record_number;
    char id[14];
    char from[30];
    char subject[36];
    char date[16];
    int16_t zone_minutes;
    uint8_t colour;
    uint8_t maintenance;
    int32_t sort_minutes;
    uint32_t length;
};

// The host block handed to each registration call; every instance begins
// with a copy of it.
struct format_module_host {
    uint16_t size;     // 28
    uint16_t version;  // 0x0302
    uint8_t zero[8];
    void* (*allocate)(int size);
    void (*release)(void* block);
    void* (*query)(int code, int ignored, folder_record* folder, int ignored2);
    void* mailbox;  // the mailbox_record being opened
};

typedef int16_t (*fm_release_instance)(void* instance);
typedef int16_t (*fm_find_first_folder)(void* instance, folder_record* out, void** search);
typedef int16_t (*fm_find_next_folder)(void* instance, folder_record* out, void* search);
typedef int16_t (*fm_end_finding_folders)(void* instance, void** search);
typedef int16_t (*fm_create_folder)(void* instance, folder_record* folder);
typedef int16_t (*fm_open_folder)(void* instance, folder_record* folder, int flags);
typedef int16_t (*fm_close_folder)(void* instance, folder_record* folder);
typedef int16_t (*fm_delete_folder)(void* instance, folder_record* folder);
typedef int16_t (*fm_rename_folder)(void* instance, folder_record* folder, const char* new_name);
typedef int16_t (*fm_find_first_message)(void* instance, int refresh, folder_record* folder,
                                         message_summary* out, void** search);
typedef int16_t (*fm_find_next_message)(void* instance, int refresh, folder_record* folder,
                                        message_summary* out, void* search);
typedef int16_t (*fm_end_finding_messages)(void* instance, void** search);
typedef int (*fm_open_message)(void* instance, folder_record* folder, message_summary* summary,
                               int size_hint, int flags);
typedef int16_t (*fm_close_message)(int message);
typedef int (*fm_read)(int message, void* buffer, int size);
typedef int (*fm_write)(int message, const void* data, int count);
typedef int16_t (*fm_delete_message)(void* instance, folder_record* folder, message_summary* summary);
typedef int16_t (*fm_copy_message)(void* instance, folder_record* source, message_summary* summary,
                                   folder_record* destination);
typedef int16_t (*fm_update_message)(int options, void* instance, folder_record* folder,
                                     message_summary* summary);
typedef int16_t (*fm_release_message)(void* instance, folder_record* folder, message_summary* summary,
                                      int closing);
typedef int16_t (*fm_release_folder)(void* instance, folder_record* folder);
typedef int (*fm_seek)(int message, int32_t position);
typedef int32_t (*fm_tell)(int message);
// The third argument carries a size, a type or (codes 1029 and 1041) a
// record's address, so it is pointer-wide.
typedef int (*fm_control)(int code, void* instance, intptr_t size_or_type, void* out_or_folder);

struct format_module {
    uint16_t zero;
    uint32_t capabilities;
    void* default_instance;
    uint16_t version;
    uint16_t slot;
    char display_name[62];
    fm_release_instance release_instance;
    fm_find_first_folder find_first_folder;
    fm_find_next_folder find_next_folder;
    fm_end_finding_folders end_finding_folders;
    fm_create_folder create_folder;
    fm_open_folder open_folder;
    fm_close_folder close_folder;
    fm_delete_folder delete_folder;
    fm_rename_folder rename_folder;
    void* reserved1[3];
    fm_find_first_message find_first_message;
    fm_find_next_message find_next_message;
    fm_end_finding_messages end_finding_messages;
    fm_open_message open_message;
    fm_close_message close_message;
    fm_read read;
    fm_write write;
    fm_delete_message delete_message;
    void* reserved2;
    fm_copy_message copy_message;
    fm_update_message update_message;
    fm_release_message release_message;
    fm_release_folder release_folder;
    fm_seek seek;
    fm_tell tell;
    fm_control control;
};

#pragma pack(pop)

ASSERT_RECORD_SIZE(zoned_date, 8);
ASSERT_RECORD_SIZE(message_summary, 192);
ASSERT_RECORD_OFFSET(message_summary, flags2, 8);
ASSERT_RECORD_OFFSET(message_summary, id, 12);
ASSERT_RECORD_OFFSET(message_summary, from, 26);
ASSERT_RECORD_OFFSET(message_summary, subject, 68);
ASSERT_RECORD_OFFSET(message_summary, local_date, 118);
ASSERT_RECORD_OFFSET(message_summary, written_date, 126);
ASSERT_RECORD_OFFSET(message_summary, size, 134);
ASSERT_RECORD_OFFSET(message_summary, colour, 138);
ASSERT_RECORD_OFFSET(message_summary, file_name, 142);
ASSERT_RECORD_OFFSET(message_summary, folder, 176);
ASSERT_RECORD_OFFSET(message_summary, record_number, 184);
ASSERT_RECORD_OFFSET(message_summary, master_offset, 188);

ASSERT_RECORD_SIZE(folder_record, 178);
ASSERT_RECORD_OFFSET(folder_record, id, 50);
ASSERT_RECORD_OFFSET(folder_record, flags, 84);
ASSERT_RECORD_OFFSET(folder_record, unread, 88);
ASSERT_RECORD_OFFSET(folder_record, messages, 92);
ASSERT_RECORD_OFFSET(folder_record, summaries, 96);
ASSERT_RECORD_OFFSET(folder_record, walk_node, 100);
ASSERT_RECORD_OFFSET(folder_record, module_slot, 104);
ASSERT_RECORD_OFFSET(folder_record, location, 106);
ASSERT_RECORD_OFFSET(folder_record, owner_window, 108);
ASSERT_RECORD_OFFSET(folder_record, open_count, 112);
ASSERT_RECORD_OFFSET(folder_record, mailbox, 114);
ASSERT_RECORD_OFFSET(folder_record, file_name, 122);
ASSERT_RECORD_OFFSET(folder_record, open_file, 142);
ASSERT_RECORD_OFFSET(folder_record, summary_list, 146);

ASSERT_RECORD_SIZE(IMESSAGE, 118);
ASSERT_RECORD_OFFSET(IMESSAGE, record_number, 8);
ASSERT_RECORD_OFFSET(IMESSAGE, id, 10);
ASSERT_RECORD_OFFSET(IMESSAGE, from, 24);
ASSERT_RECORD_OFFSET(IMESSAGE, subject, 54);
ASSERT_RECORD_OFFSET(IMESSAGE, date, 90);
ASSERT_RECORD_OFFSET(IMESSAGE, zone_minutes, 106);
ASSERT_RECORD_OFFSET(IMESSAGE, colour, 108);
ASSERT_RECORD_OFFSET(IMESSAGE, sort_minutes, 110);
ASSERT_RECORD_OFFSET(IMESSAGE, length, 114);

ASSERT_RECORD_SIZE(format_module_host, 28);
ASSERT_RECORD_OFFSET(format_module_host, allocate, 12);
ASSERT_RECORD_OFFSET(format_module_host, mailbox, 24);

ASSERT_RECORD_SIZE(format_module, 188);
ASSERT_RECORD_OFFSET(format_module, capabilities, 2);
ASSERT_RECORD_OFFSET(format_module, default_instance, 6);
ASSERT_RECORD_OFFSET(format_module, version, 10);
ASSERT_RECORD_OFFSET(format_module, slot, 12);
ASSERT_RECORD_OFFSET(format_module, display_name, 14);
ASSERT_RECORD_OFFSET(format_module, release_instance, 76);
ASSERT_RECORD_OFFSET(format_module, rename_folder, 108);
ASSERT_RECORD_OFFSET(format_module, find_first_message, 124);
ASSERT_RECORD_OFFSET(format_module, delete_message, 152);
ASSERT_RECORD_OFFSET(format_module, copy_message, 160);
ASSERT_RECORD_OFFSET(format_module, update_message, 164);
ASSERT_RECORD_OFFSET(format_module, seek, 176);
ASSERT_RECORD_OFFSET(format_module, control, 184);

// Registration function of a format: fills the block (location index 0) or
// only makes an instance for an added location. 1/0.
typedef int (*format_module_register)(format_module_host* host, format_module* out,
                                      const char* location_directory, int location_index,
                                      void** instance_out);
