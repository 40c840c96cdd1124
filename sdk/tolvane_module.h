// The one header that code the mail-server core loads compiles against:
// protocol modules, daemons (the antispam daemon among them), the
// directory-service module and the stand-ins the tests build. It holds the
// services table with every slot typed, the records that cross between the
// core and such code (job information, daemon record, module record, the
// directory module's initialisation record and user information, the packed
// date) and the entry-point types the core looks up by name.
//
// Calling convention: every services entry, every entry point the core looks
// up in a loaded DLL and every object-interface function uses the C calling
// convention (SERVICE_CALL). A loaded DLL exports its entry points under their
// plain names (a .def file, or extern "C" without decoration).
//
// Layouts hold byte for byte on the 32-bit target the system ships for; the
// 64-bit build that only runs the tests widens pointers and handles.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/objects/oif_records.h"

#define SERVICE_CALL OIF_CALL

// Opaque to loaded code: the core hands these out and takes them back.
struct job_record;
struct queue_scan;
struct list_header;
struct oif_hub;
struct user_info;
// Records of the mail store and the message builder, defined with those units.
struct message_summary;
struct folder_record;
struct zoned_date;
struct mime_header_record;
struct mailbox_record;
struct hierarchy_entry;
struct hierarchy_entry_info;
struct list_definition;
struct member_record;
struct membership_handle;
struct message_builder;

typedef int msgfile_handle;  // 1..256, 0 for none
typedef uint16_t source_id;
typedef uint16_t message_level;

// A handler of the event registry (services 174 to 176).
typedef int(SERVICE_CALL* event_handler_proc)(uint32_t event_class, uint32_t subclass, void* data,
                                              uintptr_t user_data);

// ---------------------------------------------------------------------------
// Dates and jobs

#pragma pack(push, 1)
struct packed_date {
    uint8_t year;     // minus 1900; 100 and more are 2000 and later
    uint8_t month;    // 1-12
    uint8_t day;      // 1-31
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t weekday;  // 0-6, Sunday 0
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(packed_date, 7);

typedef uint32_t job_flags;

// job_flags bits (the FL: value of a control file)
enum : uint32_t {
    JF_MESSAGE_FLAGS = 0x020F,  // passed through to the delivered new-mail file
    JF_NOFILTER = 0x0100,       // rules, content control and daemons leave the job alone
    JF_POLICIES_DONE = 0x0400,
    JF_LOCAL = 0x0800,
    JF_LIST_PROBE = 0x1000,
    JF_DSN1_SENT = 0x2000,
    JF_DSN2_SENT = 0x4000,
    JF_DSN3_SENT = 0x8000,
    JF_POP3_FETCHED = 0x10000,
};

constexpr int RCPT_ADDRESS_SIZE = 16;

// Filled by get_job_info for the job and by next_job_recipient for its
// current recipient, in the same layout.
#pragma pack(push, 1)
struct job_info {
    uint32_t caller_word;  // left as the caller set it
    uint8_t job_state;
    job_flags flags;  // filled by get_job_info only
    uint8_t recipient_state;
    char* sender;
    char* recipient;
    uint32_t message_size;
    uint32_t bytes_read;  // filled by get_job_info only
    uint32_t recipients;
    uint32_t failed;
    uint32_t retries;
    char addresses[4][RCPT_ADDRESS_SIZE];
    char job_id[20];
    uint8_t unused[2];
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(job_info, 124);
ASSERT_RECORD_OFFSET(job_info, job_state, 4);
ASSERT_RECORD_OFFSET(job_info, flags, 5);
ASSERT_RECORD_OFFSET(job_info, recipient_state, 9);
ASSERT_RECORD_OFFSET(job_info, sender, 10);
ASSERT_RECORD_OFFSET(job_info, recipient, 14);
ASSERT_RECORD_OFFSET(job_info, message_size, 18);
ASSERT_RECORD_OFFSET(job_info, bytes_read, 22);
ASSERT_RECORD_OFFSET(job_info, recipients, 26);
ASSERT_RECORD_OFFSET(job_info, failed, 30);
ASSERT_RECORD_OFFSET(job_info, retries, 34);
ASSERT_RECORD_OFFSET(job_info, addresses, 38);
ASSERT_RECORD_OFFSET(job_info, job_id, 102);

// ---------------------------------------------------------------------------
// The services table

constexpr uint32_t SERVICES_TABLE_SIZE = 930;  // on the 32-bit target
constexpr uint8_t SERVICES_MAJOR_VERSION = 4;
constexpr uint8_t SERVICES_MINOR_VERSION = 218;
constexpr int SERVICES_SLOT_COUNT = 230;
constexpr int SERVICES_OIF_HUB_SLOT = 229;

// core_command answers this for a command it does not know.
constexpr intptr_t CORE_COMMAND_UNKNOWN = static_cast<intptr_t>(static_cast<int32_t>(0xF0000000u));

// Slot n lies at byte 10 + n * pointer size. A null slot is a service this
// core does not offer; callers test before calling.
#pragma pack(push, 1)
struct services_table {
    uint32_t size;  // the table's own size: 930 on the 32-bit target
    uint8_t major_version;
    uint8_t minor_version;
    uint8_t zero[4];

    // 0 - 12: core variables, addresses, users
    char*(SERVICE_CALL* get_core_variable)(int32_t index);
    int32_t(SERVICE_CALL* classify_address)(const char* address, char* user_out, char* host_out);
    int32_t(SERVICE_CALL* lookup_group)(const char* name, char* host_out, char* path_out);
    int32_t(SERVICE_CALL* extract_address)(char* out, const char* text, int32_t size);
    int32_t(SERVICE_CALL* next_address_in_list)(char* out, const char* list, int32_t position);
    char*(SERVICE_CALL* extract_display_name)(char* out, const char* text, int32_t size);
    int32_t(SERVICE_CALL* find_list)(list_definition* definition_out, const char* name, int32_t ordinal,
                                     const char* address, char* error_out, void* moderators_out);
    void(SERVICE_CALL* send_user_broadcast)(const char* user, const char* host, const char* text);
    int32_t(SERVICE_CALL* get_mailbox_path)(char* path_out, const char* user, const char* host);
    int32_t(SERVICE_CALL* get_packed_date)(packed_date* out);
    int32_t(SERVICE_CALL* check_user_password)(const char* user, const char* ignored, char* text, int32_t mode);
    int32_t(SERVICE_CALL* replace_ini_section)(const char* section_header, const char* file_path);
    int32_t(SERVICE_CALL* set_module_state)(const char* module_name, int32_t set_flag, int32_t state_bits);

    // 13 - 33: the queue
    job_record*(SERVICE_CALL* open_queue_scan)(int32_t job_type, int32_t filter, queue_scan** scan_out);
    job_record*(SERVICE_CALL* next_queue_job)(queue_scan* scan);
    void(SERVICE_CALL* end_queue_scan)(queue_scan* scan);
    int32_t(SERVICE_CALL* open_job)(job_record* job);
    int32_t(SERVICE_CALL* close_job)(job_record* job);
    void(SERVICE_CALL* rewind_job)(job_record* job, int32_t flags);  // 1 control file, 2 data file
    int32_t(SERVICE_CALL* release_job)(job_record* job);
    int32_t(SERVICE_CALL* increment_job_retries)(job_record* job);
    int32_t(SERVICE_CALL* delete_job)(job_record* job);
    int32_t(SERVICE_CALL* requeue_job)(job_record* job, int32_t fail);
    int32_t(SERVICE_CALL* get_job_info)(job_record* job, job_info* info_out);
    job_record*(SERVICE_CALL* create_job_basic)(int32_t job_type, const char* sender, const packed_date* date);
    int32_t(SERVICE_CALL* add_job_recipient)(job_record* job, const char* address);
    int32_t(SERVICE_CALL* append_job_data_line)(job_record* job, const char* text);
    char*(SERVICE_CALL* read_job_data_line)(job_record* job, char* buffer, int32_t size);
    char*(SERVICE_CALL* next_job_recipient)(job_record* job, int32_t filter, job_info* info_out);
    int32_t(SERVICE_CALL* set_recipient_state)(job_record* job, int32_t state, const packed_date* date);
    int32_t(SERVICE_CALL* set_recipient_addresses)(job_record* job, const char* a1, const char* a2,
                                                   const char* a3, const char* a4);
    int32_t(SERVICE_CALL* append_job_diagnostic)(job_record* job, int32_t which, const char* text);
    int32_t(SERVICE_CALL* get_job_diagnostic_path)(job_record* job, int32_t which, char* path_out);
    int32_t(SERVICE_CALL* add_seconds_to_packed_date)(packed_date* date, int32_t seconds);

    // 34 - 46: the user directory
    int32_t(SERVICE_CALL* begin_group_enumeration)(const char* group, const char* host, char* entry_out,
                                                   int32_t size, void** context_out);
    int32_t(SERVICE_CALL* next_group_member)(char* entry_out, int32_t size, void* context);
    int32_t(SERVICE_CALL* end_group_enumeration)(void* context);
    int32_t(SERVICE_CALL* is_local_user)(const char* host, char* user, char* out);
    int32_t(SERVICE_CALL* check_user_group)(const char* host, const char* user, const char* group);
    int32_t(SERVICE_CALL* begin_user_enumeration)(const char* host, const char* pattern, char* name_out,
                                                  int32_t name_size, char* address_out, int32_t address_size,
                                                  char* full_name_out, int32_t full_name_size, void** context_out);
    int32_t(SERVICE_CALL* next_user)(char* name_out, int32_t name_size, char* address_out, int32_t address_size,
                                     char* full_name_out, int32_t full_name_size, void* context);
    int32_t(SERVICE_CALL* find_user)(const char* host, const char* user, char* name_out, int32_t name_size,
                                     char* address_out, int32_t address_size, char* full_name_out,
                                     int32_t full_name_size);
    int32_t(SERVICE_CALL* end_user_enumeration)(void* context);
    void(SERVICE_CALL* get_user_info)(const char* user, const char* host, user_info* out);
    int32_t(SERVICE_CALL* notify_new_mail)(const char* message, const char* user, const char* host);
    int32_t(SERVICE_CALL* begin_user_access)(const char* user, const char* host, void** context);
    void(SERVICE_CALL* end_user_access)(void* context);

    // 47 - 50: core commands and dates
    intptr_t(SERVICE_CALL* core_command)(int32_t command, intptr_t argument, intptr_t further);
    char*(SERVICE_CALL* format_packed_date)(int32_t style, char* out, packed_date* date);
    char*(SERVICE_CALL* make_date_header)(char* out);
    char*(SERVICE_CALL* make_received_date)(char* out);

    // 51 - 69: message files and MIME
    msgfile_handle(SERVICE_CALL* msgfile_open)(const char* path, int32_t flags);
    msgfile_handle(SERVICE_CALL* msgfile_open_message)(message_summary* summary, int32_t flags);
    int32_t(SERVICE_CALL* msgfile_close)(msgfile_handle handle);
    char*(SERVICE_CALL* msgfile_read_line)(char* buffer, int32_t size, msgfile_handle handle);
    int32_t(SERVICE_CALL* msgfile_getc)(msgfile_handle handle);
    void(SERVICE_CALL* msgfile_ungetc)(int32_t ignored, msgfile_handle handle);
    int32_t(SERVICE_CALL* msgfile_read)(msgfile_handle handle, void* buffer, int32_t count);
    int32_t(SERVICE_CALL* msgfile_tell)(msgfile_handle handle);
    int32_t(SERVICE_CALL* msgfile_seek)(msgfile_handle handle, int32_t position);
    int32_t(SERVICE_CALL* msgfile_read_header_line)(msgfile_handle handle, char* buffer, int32_t size);
    char*(SERVICE_CALL* msgfile_find_header)(msgfile_handle handle, const char* field, char* buffer, int32_t size);
    int32_t(SERVICE_CALL* write_job_to_file)(job_record* job, const char* path, int32_t flags);
    int32_t(SERVICE_CALL* scan_message_summary)(msgfile_handle handle, message_summary* summary_out);
    int32_t(SERVICE_CALL* decode_message_to_file)(msgfile_handle handle, char* path, int32_t header_flag);
    int32_t(SERVICE_CALL* mime_parse_header)(msgfile_handle handle, mime_header_record* part_out);
    void(SERVICE_CALL* mime_free_tree)(mime_header_record* part);
    int32_t(SERVICE_CALL* extract_part_as_message)(message_summary* summary_out, const char* path,
                                                   const char* message_path, const mime_header_record* part,
                                                   const char* boundary);
    int32_t(SERVICE_CALL* decode_header_text)(char* out, const char* text);
    int32_t(SERVICE_CALL* encode_header_text)(char* out, const char* text, int32_t size);

    // 70 - 77: the message builder and Base64
    message_builder*(SERVICE_CALL* compose_new)(int32_t kind, int32_t flags);
    int32_t(SERVICE_CALL* compose_free)(message_builder* builder);
    int32_t(SERVICE_CALL* compose_set_field)(message_builder* builder, int32_t field, const char* text);
    // type: a type text or null; encoding: 0 BASE64, 1 text as it is, 2
    // uuencode, 3 BinHex; flags: 2 the file is a whole message (message/rfc822).
    int32_t(SERVICE_CALL* compose_add_attachment)(message_builder* builder, const char* path, const char* type,
                                                  const char* description, int32_t encoding, int32_t flags,
                                                  int32_t ignored);
    int32_t(SERVICE_CALL* compose_write_file)(message_builder* builder, const char* path);
    job_record*(SERVICE_CALL* compose_submit)(message_builder* builder, const char* sender);
    int32_t(SERVICE_CALL* encode_base64)(char* out, const void* data, int32_t length);
    int32_t(SERVICE_CALL* decode_base64_text)(char* out, const char* text, const unsigned char* table);

    // 78 - 83: statistics. A section definition's first field is its title
    // (const char*). Counter types: 0 number, 1 text, 2 time; flags: 1 a set
    // adds, 2 a set only raises, 4 reuse a counter of the same name. key is
    // the creator's own number for the counter. A value is a number, a time
    // (0 = now) or, for a text counter, a const char*.
    int32_t(SERVICE_CALL* stats_create_section)(const void* definition);
    int32_t(SERVICE_CALL* stats_reserved_1)();
    int32_t(SERVICE_CALL* stats_add_counter)(int32_t section, const char* name, int32_t key, int32_t type,
                                             int32_t width, uint32_t flags);
    int32_t(SERVICE_CALL* stats_reserved_2)();
    int32_t(SERVICE_CALL* stats_set_text)(int32_t counter, intptr_t value);
    int32_t(SERVICE_CALL* stats_set_value)(int32_t section, int32_t key, intptr_t value);

    // 84 - 98: job files, system messages, users, printing
    int32_t(SERVICE_CALL* get_job_file_position)(job_record* job, int32_t which);
    int32_t(SERVICE_CALL* seek_job_file)(job_record* job, int32_t position, int32_t which);
    int32_t(SERVICE_CALL* set_job_flags)(job_record* job, job_flags flags);
    void(SERVICE_CALL* write_system_message)(source_id source, message_level level, const char* text);
    void(SERVICE_CALL* write_system_message_fmt)(source_id source, message_level level, const char* format, ...);
    int32_t(SERVICE_CALL* add_builtin_user)(const char* user, int32_t flag, const char* full_name,
                                            const void* reserved);
    int32_t(SERVICE_CALL* set_user_password)(const char* user, const char* ignored, const char* text,
                                             const char* ignored2, int32_t mode);
    // 91 - 94: reading the statistics. The walks answer -1 at their end; a
    // report covers one section or all (0); flags 1 append, 2 leave out empty
    // counters, 4 start a new reporting period.
    int32_t(SERVICE_CALL* stats_next_section)(int32_t previous, char* name_out);
    int32_t(SERVICE_CALL* stats_next_counter)(int32_t section, int32_t previous, char* name_out,
                                              int32_t* type_out, int32_t* width_out, uint32_t* flags_out);
    int32_t(SERVICE_CALL* stats_get_value)(int32_t counter, void* out);
    int32_t(SERVICE_CALL* stats_write_report)(int32_t section, const char* path, int32_t flags);
    job_record*(SERVICE_CALL* find_job_by_name)(const char* control_name);
    int32_t(SERVICE_CALL* get_job_dates)(job_record* job, packed_date* submitted_out, packed_date* next_attempt_out);
    int32_t(SERVICE_CALL* choose_printer)(char* printer, int32_t size);
    int32_t(SERVICE_CALL* print_message_file)(const char* path, const char* printer, int32_t flags,
                                              int16_t left_margin, int16_t top_margin, const char* title,
                                              const char* footer_text, const char* font_face, int16_t point_size);

    // 99 - 130: folders and mailboxes
    int32_t(SERVICE_CALL* folder_copy_message)(message_summary* summary, folder_record* destination);
    int32_t(SERVICE_CALL* folder_delete_message)(message_summary* summary, int32_t flags);
    int32_t(SERVICE_CALL* folder_move_message)(message_summary* summary, folder_record* destination);
    int32_t(SERVICE_CALL* folder_update_message_flags)(message_summary* summary);
    int32_t(SERVICE_CALL* folder_set_message_read)(message_summary* summary, int32_t read_flag);
    int32_t(SERVICE_CALL* folder_update_message_summary)(message_summary* summary);
    int32_t(SERVICE_CALL* folder_message_reserved_op)(message_summary* summary);
    char*(SERVICE_CALL* message_find_header)(message_summary* summary, const char* field, char* buffer,
                                             int32_t size);
    int32_t(SERVICE_CALL* msgfile_save_to_file)(msgfile_handle handle, const char* path, int32_t flags);
    int32_t(SERVICE_CALL* message_save_to_file)(message_summary* summary, const char* path, int32_t flags);
    int32_t(SERVICE_CALL* msgfile_is_new_mail)(msgfile_handle handle);
    // The format module's display name (null: the default format) comes
    // before the folder's display name.
    folder_record*(SERVICE_CALL* folder_create)(mailbox_record* mailbox, const char* module, const char* name);
    folder_record*(SERVICE_CALL* folder_create_ex)(mailbox_record* mailbox, const char* module, const char* name,
                                                   int32_t ignored, int32_t location);
    int32_t(SERVICE_CALL* folder_open)(folder_record* folder, HWND owner, int32_t flags);
    int32_t(SERVICE_CALL* folder_close)(folder_record* folder);
    int32_t(SERVICE_CALL* folder_delete)(folder_record* folder);
    int32_t(SERVICE_CALL* folder_rename)(folder_record* folder, const char* new_name);
    folder_record*(SERVICE_CALL* find_folder_by_id)(mailbox_record* mailbox, const char* id, char* name_out,
                                                    int32_t size);
    folder_record*(SERVICE_CALL* find_folder_by_name)(mailbox_record* mailbox, const char* name);
    folder_record*(SERVICE_CALL* next_folder)(mailbox_record* mailbox, void** iterator, int32_t flags,
                                              int32_t location);
    HWND(SERVICE_CALL* folder_get_owner_window)(folder_record* folder);
    int32_t(SERVICE_CALL* folder_import_message_file)(folder_record* folder, const char* path,
                                                      message_summary* summary_out, int32_t ignored, int32_t flags);
    mailbox_record*(SERVICE_CALL* open_mailbox)(const char* user, const char* ignored, int32_t flags);
    void(SERVICE_CALL* close_mailbox)(mailbox_record* mailbox, int32_t flags);
    int32_t(SERVICE_CALL* refresh_new_mail)(mailbox_record* mailbox, int32_t flags, int32_t limit);
    int32_t(SERVICE_CALL* mailbox_add_location)(mailbox_record* mailbox, const char* directory, const char* name,
                                                int32_t flags);
    int32_t(SERVICE_CALL* mailbox_remove_location)(mailbox_record* mailbox, int32_t location);
    int32_t(SERVICE_CALL* folder_get_property)(folder_record* folder, int32_t code, int32_t size, void* out);
    uint32_t(SERVICE_CALL* folder_get_format_type)(const message_summary* summary);
    // The location's id (at most 33 characters and a NUL), 1/0.
    int32_t(SERVICE_CALL* mailbox_get_location_id)(mailbox_record* mailbox, int32_t location, char* out);
    int32_t(SERVICE_CALL* single_file_folder_attach)(message_summary* folder, const char* path, uint32_t flags);
    int32_t(SERVICE_CALL* single_file_folder_detach)(message_summary* folder);

    // 131 - 138: placeholders and attachments
    void(SERVICE_CALL* no_operation_131)();
    void(SERVICE_CALL* no_operation_132)();
    uint16_t(SERVICE_CALL* binhex_crc_update)(uint16_t* crc, uint8_t byte);
    int32_t(SERVICE_CALL* get_file_size)(const char* path, uint32_t* size_out, uint32_t* second_out);
    void(SERVICE_CALL* no_operation_135)();
    void(SERVICE_CALL* no_operation_136)();
    int32_t(SERVICE_CALL* binhex_decode_file)(msgfile_handle handle, char* name, int32_t name_only);
    int32_t(SERVICE_CALL* binhex_read_header)(msgfile_handle handle, char* name_out, uint32_t* type_out,
                                              uint32_t* creator_out);

    // 139 - 157: the folder hierarchy, attachments, templates
    int32_t(SERVICE_CALL* hierarchy_place_folder)(mailbox_record* mailbox, uint32_t role_bits, folder_record* folder);
    int32_t(SERVICE_CALL* hierarchy_find_tray)(mailbox_record* mailbox, const char* entry_id);
    void(SERVICE_CALL* load_hierarchy)(mailbox_record* mailbox);
    void(SERVICE_CALL* save_hierarchy)(mailbox_record* mailbox);
    int32_t(SERVICE_CALL* hierarchy_get_entry)(mailbox_record* mailbox, int32_t location, int32_t position,
                                               hierarchy_entry_info* entry_out);
    int32_t(SERVICE_CALL* hierarchy_find_entry)(mailbox_record* mailbox, const char* entry_id,
                                                hierarchy_entry_info* entry_out);
    int32_t(SERVICE_CALL* scan_legacy_attachments)(msgfile_handle handle, list_header* list);
    int32_t(SERVICE_CALL* list_message_attachments)(message_summary* summary, list_header* list);
    int32_t(SERVICE_CALL* list_file_attachments)(const char* message_path, list_header* list);
    void(SERVICE_CALL* expand_date_template)(char* out, const char* text);
    int32_t(SERVICE_CALL* hierarchy_create_entry)(mailbox_record* mailbox, int32_t kind, const char* name,
                                                  int32_t ignored, const char* parent_id,
                                                  hierarchy_entry_info* entry_out);
    int32_t(SERVICE_CALL* hierarchy_delete_entry)(mailbox_record* mailbox, const char* entry_id);
    int32_t(SERVICE_CALL* get_use_count)(mailbox_record* mailbox, folder_record* folder);
    int32_t(SERVICE_CALL* hierarchy_move_entry)(mailbox_record* mailbox, const char* entry_id, const char* parent_id);
    int32_t(SERVICE_CALL* hierarchy_rename_entry)(mailbox_record* mailbox, const char* entry_id, const char* new_name);
    int32_t(SERVICE_CALL* lock_mailbox)(mailbox_record* mailbox);
    int32_t(SERVICE_CALL* unlock_mailbox)(mailbox_record* mailbox);
    int32_t(SERVICE_CALL* network_available)(int32_t flag);
    // parameters: null, or an array of ten texts (null entries allowed)
    int32_t(SERVICE_CALL* expand_notification_template)(const char* template_path, const char* output_path,
                                                        const char* extra_file, job_record* job,
                                                        const char* const* parameters);

    // 158 - 189: lists, job data files, events, locks
    membership_handle*(SERVICE_CALL* open_membership_file)(list_definition* list, int32_t mode);
    void(SERVICE_CALL* close_membership_file)(membership_handle* handle);
    int32_t(SERVICE_CALL* get_member_record_position)(membership_handle* handle);
    int32_t(SERVICE_CALL* seek_membership_file)(membership_handle* handle, int32_t position);
    int32_t(SERVICE_CALL* read_next_member)(membership_handle* handle, member_record* out, int32_t flags);
    int32_t(SERVICE_CALL* find_member)(membership_handle* handle, member_record* out, const char* address);
    int32_t(SERVICE_CALL* add_member)(membership_handle* handle, const member_record* member);
    int32_t(SERVICE_CALL* update_member)(membership_handle* handle, const member_record* member);
    int32_t(SERVICE_CALL* delete_member)(membership_handle* handle, const char* address);
    void(SERVICE_CALL* lock_list_table)(int32_t enter);
    int32_t(SERVICE_CALL* get_job_data_file_path)(job_record* job, char* path_out, int32_t size);
    int32_t(SERVICE_CALL* release_job_data_file)(job_record* job);
    int32_t(SERVICE_CALL* copy_job_data_file)(job_record* job, const char* path);
    // Lists end with a null entry; either may be null. A remove entry is a
    // header name, or a pattern for the whole line when it holds a ":".
    int32_t(SERVICE_CALL* rewrite_message_headers)(const char* message_file, const char* const* lines_to_add,
                                                   const char* const* names_to_remove);
    int32_t(SERVICE_CALL* get_job_status)(job_record* job, int32_t* type_out, int32_t* state_out);
    int32_t(SERVICE_CALL* decode_encoded_words)(char* out, int32_t options, const char* text, int32_t ignored);
    int32_t(SERVICE_CALL* register_event_handler)(uint32_t event_class, uint32_t subclass,
                                                  event_handler_proc handler, uintptr_t user_data);
    int32_t(SERVICE_CALL* unregister_event_handler)(uint32_t event_class, uint32_t subclass,
                                                    event_handler_proc handler);
    int32_t(SERVICE_CALL* broadcast_event)(uint32_t event_class, uint32_t subclass, void* data, int32_t flag);
    void(SERVICE_CALL* lock_queue)(int32_t queue);  // 0 core, 1 outgoing
    void(SERVICE_CALL* unlock_queue)(int32_t queue);
    int32_t(SERVICE_CALL* lock_list)(const char* list, int32_t wait);
    int32_t(SERVICE_CALL* unlock_list)(const char* list);
    // output_path null: the message file itself is replaced
    int32_t(SERVICE_CALL* insert_message_text)(const char* output_path, const char* message_path,
                                               const char* text_file, const char* html_file, int32_t flags);
    int32_t(SERVICE_CALL* send_list_file)(list_definition* list, member_record* member, int32_t which);
    int32_t(SERVICE_CALL* generate_list_password)(char* out, int32_t size, int32_t flags);
    int32_t(SERVICE_CALL* check_list_password)(const list_definition* list, int32_t kind, const char* text);
    int32_t(SERVICE_CALL* begin_subscription_confirmation)(list_definition* list, const char* address,
                                                           const char* name, const char* password);
    // Completes a request only for a reply from the address that was asked.
    int32_t(SERVICE_CALL* complete_subscription_confirmation)(list_definition* list_out, member_record* member_out,
                                                              const char* id, const char* reply_address);
    int32_t(SERVICE_CALL* count_lists)(int32_t flag);
    int32_t(SERVICE_CALL* append_base64_part)(const char* input_path, const char* output_path,
                                              const char* boundary_line);
    int32_t(SERVICE_CALL* decode_base64_part)(const char* message_path, const char* output_path,
                                              const char* boundary_line);

    // 190 - 228: the object interface and dates
    int32_t(SERVICE_CALL* oif_new)(const char* definition_name, void* creation_data, oif_handle* handle_out,
                                   uint32_t flags);
    int32_t(SERVICE_CALL* oif_dispose_handle)(oif_handle handle);
    int32_t(SERVICE_CALL* oif_use_handle)(oif_handle handle);
    void* reserved_193;
    int32_t(SERVICE_CALL* oif_compare)(oif_handle a, oif_handle b, const char* attribute, int32_t* result_out);
    int32_t(SERVICE_CALL* oif_compare_str)(oif_handle a, oif_handle b, const char* attribute, uint32_t flags,
                                           int32_t* result_out);
    void* reserved_196;
    void* reserved_197;
    int32_t(SERVICE_CALL* oif_get_attribute)(oif_handle handle, const char* name, void* out, int32_t size);
    int32_t(SERVICE_CALL* oif_get_attribute_info)(oif_handle handle, const char* name, oif_attribute_info* out);
    int32_t(SERVICE_CALL* oif_set_attribute)(oif_handle handle, const char* name, const void* value, int32_t size);
    int32_t(SERVICE_CALL* oif_do_method)(oif_handle handle, const char* method, void* data, int32_t size, void* out,
                                         int32_t out_size);
    int32_t(SERVICE_CALL* oif_scan_first)(oif_handle container, oif_handle* item_out, oif_context* context);
    int32_t(SERVICE_CALL* oif_scan_last)(oif_handle container, oif_handle* item_out, oif_context* context);
    int32_t(SERVICE_CALL* oif_scan_next)(oif_handle container, oif_handle* item_out, oif_context* context);
    int32_t(SERVICE_CALL* oif_scan_prev)(oif_handle container, oif_handle* item_out, oif_context* context);
    int32_t(SERVICE_CALL* oif_end_scan)(oif_handle container, oif_context* context);
    int32_t(SERVICE_CALL* oif_search_first)(oif_handle container, const void* key, int32_t key_length,
                                            oif_handle* item_out, oif_context* context);
    int32_t(SERVICE_CALL* oif_search_next)(oif_handle container, oif_handle* item_out, oif_context* context);
    int32_t(SERVICE_CALL* oif_end_search)(oif_handle container, oif_context* context);
    int32_t(SERVICE_CALL* oif_add)(oif_handle container, void* data, const char* name, oif_handle* item_out,
                                   uint32_t flags);
    int32_t(SERVICE_CALL* oif_addto)(oif_handle container, oif_handle item, oif_handle* out);
    int32_t(SERVICE_CALL* oif_delete)(oif_handle handle);
    int32_t(SERVICE_CALL* oif_change)(oif_handle handle, oif_handle* change_out);
    int32_t(SERVICE_CALL* oif_commit_changes)(oif_handle handle, oif_handle change);
    int32_t(SERVICE_CALL* oif_cancel_changes)(oif_handle handle, oif_handle change);
    int32_t(SERVICE_CALL* oif_register)(const oif_definition* definition);
    int32_t(SERVICE_CALL* oif_make_handle)(int32_t definition_index, void* data, oif_handle* handle_out);
    int32_t(SERVICE_CALL* oif_change_data)(oif_handle handle, void* old_data, void* new_data);
    int32_t(SERVICE_CALL* oif_recreate_object)();
    int32_t(SERVICE_CALL* oif_override_object)(oif_handle handle, int32_t definition_index, void* data);
    int32_t(SERVICE_CALL* oif_unoverride_object)(oif_handle handle, int32_t definition_index, void* data);
    int32_t(SERVICE_CALL* parse_rfc822_date)(char* text, zoned_date* date_out, int32_t flags);
    int32_t(SERVICE_CALL* packed_date_to_local)(zoned_date* date, int32_t zone_minutes);
    int32_t(SERVICE_CALL* compare_packed_dates)(const packed_date* date, const packed_date* other_or_now);
    char*(SERVICE_CALL* get_timezone_offset)(char* out);
    int32_t(SERVICE_CALL* oif_has_type)(oif_handle handle, const char* type_name);
    void* reserved_227;
    job_record*(SERVICE_CALL* create_job)(int32_t job_type, const char* sender, const packed_date* date,
                                          job_flags flags);

    // 229: not a function but the object interface's table of entry points
    oif_hub* hub;
};
#pragma pack(pop)

// The byte offset of slot n on the target compiled for.
constexpr size_t services_slot_offset(int slot) { return 10 + static_cast<size_t>(slot) * sizeof(void*); }

static_assert(sizeof(services_table) == services_slot_offset(SERVICES_SLOT_COUNT),
              "the services table has 230 pointer-sized slots after its 10-byte header");
static_assert(offsetof(services_table, core_command) == services_slot_offset(47), "slot 47");
static_assert(offsetof(services_table, write_system_message) == services_slot_offset(87), "slot 87");
static_assert(offsetof(services_table, no_operation_131) == services_slot_offset(131), "slot 131");
static_assert(offsetof(services_table, get_job_data_file_path) == services_slot_offset(168), "slot 168");
static_assert(offsetof(services_table, oif_new) == services_slot_offset(190), "slot 190");
static_assert(offsetof(services_table, create_job) == services_slot_offset(228), "slot 228");
static_assert(offsetof(services_table, hub) == services_slot_offset(SERVICES_OIF_HUB_SLOT), "slot 229");
ASSERT_RECORD_SIZE(services_table, 930);
ASSERT_RECORD_OFFSET(services_table, major_version, 4);
ASSERT_RECORD_OFFSET(services_table, get_core_variable, 10);
ASSERT_RECORD_OFFSET(services_table, hub, 926);

// get_core_variable indexes
enum core_variable : int32_t {
    CORE_VAR_HOST_NAME = 3,
    CORE_VAR_LIST_FONT = 4,
    CORE_VAR_ROBOT_NAME = 5,
    CORE_VAR_FRAME_WINDOW = 6,
    CORE_VAR_DIALOG_FONT = 7,
    CORE_VAR_BASE_DIRECTORY = 8,
    CORE_VAR_SCRATCH_DIRECTORY = 9,
    CORE_VAR_PROGRAM_DIRECTORY = 10,
};

// ---------------------------------------------------------------------------
// Daemons: DLLs listed in DAEMON.INI, or named by a "daemon:" address.
// Entry points are looked up as "_daemon", "daemon", "DAEMON" (likewise for
// startup, closedown, configure and command); every one is optional.

enum daemon_record_flags : uint32_t {
    DAEMON_CONFIGURE_ONLY = 0x01,   // the DLL is loaded only for a configuration call
    DAEMON_HAS_MENU_ENTRY = 0x02,
    DAEMON_GLOBAL = 0x04,           // called for every job
    DAEMON_CONFIG_OF_OTHER = 0x10,  // a configuration entry whose DLL is listed under another name
};

#pragma pack(push, 1)
struct daemon_record {
    char name[80];
    char dll_path[128];
    char parameter[128];
    char config_parameter[128];
    uint32_t flags;  // daemon_record_flags
    uint32_t menu_command;
    HMODULE instance;  // null while not loaded
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(daemon_record, 476);
ASSERT_RECORD_OFFSET(daemon_record, dll_path, 80);
ASSERT_RECORD_OFFSET(daemon_record, parameter, 208);
ASSERT_RECORD_OFFSET(daemon_record, config_parameter, 336);
ASSERT_RECORD_OFFSET(daemon_record, flags, 464);
ASSERT_RECORD_OFFSET(daemon_record, menu_command, 468);
ASSERT_RECORD_OFFSET(daemon_record, instance, 472);

// 0 refuses: the core unloads the DLL and drops the daemon. The flag word
// may be changed; the core keeps it as left.
typedef int16_t(SERVICE_CALL* daemon_startup_entry)(const services_table* table, uint32_t* flags,
                                                    daemon_record* record, const char* parameter);
// address: "[Global]" for the per-job call of a global daemon, else the
// recipient of the "daemon:" delivery. Global: 1 deletes the job, 2 defers it;
// "daemon:": 2 is a transient failure, anything else delivered.
typedef int16_t(SERVICE_CALL* daemon_job_entry)(job_record* job, const services_table* table, const char* address,
                                                const char* parameter);
typedef int16_t(SERVICE_CALL* daemon_closedown_entry)(const services_table* table, int32_t zero,
                                                      daemon_record* record, const char* parameter);
typedef int16_t(SERVICE_CALL* daemon_configure_entry)(const services_table* table, daemon_record* record,
                                                      const char* config_parameter);
typedef int32_t(SERVICE_CALL* daemon_command_entry)(int32_t command, int32_t flags, void* argument);

// ---------------------------------------------------------------------------
// Protocol modules: DLLs of section [Protocols] of TOLVANE.INI.

enum module_record_flags : uint8_t {
    MODULE_OWN_WINDOW = 0x40,
};

#pragma pack(push, 1)
struct module_record {
    char name[12];  // filled by the module
    char dll_path[128];
    HMODULE instance;
    uint8_t flags;  // module_record_flags, set by the module
    uint8_t unused1[3];
    char menu_text[32];  // Configuration-menu entry, empty for none
    HWND window;
    HWND dialog;
    uint32_t menu_command;
    uint8_t unused2[4];
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(module_record, 196);
ASSERT_RECORD_OFFSET(module_record, dll_path, 12);
ASSERT_RECORD_OFFSET(module_record, instance, 140);
ASSERT_RECORD_OFFSET(module_record, flags, 144);
ASSERT_RECORD_OFFSET(module_record, menu_text, 148);
ASSERT_RECORD_OFFSET(module_record, window, 180);
ASSERT_RECORD_OFFSET(module_record, dialog, 184);
ASSERT_RECORD_OFFSET(module_record, menu_command, 188);

typedef int16_t(SERVICE_CALL* module_init_entry)(const char* base_directory, const services_table* table,
                                                 module_record* record);  // "_mpmi_init": 1 accepts
typedef HWND(SERVICE_CALL* module_create_dialog_entry)(HWND parent);
typedef void(SERVICE_CALL* module_config_entry)(module_record* record);
typedef int32_t(SERVICE_CALL* module_state_entry)(int16_t set_flag, int16_t state);
typedef int32_t(SERVICE_CALL* module_state2_entry)(int32_t set_flag, int32_t state_bits, intptr_t extra);
typedef int32_t(SERVICE_CALL* module_command_entry)(int32_t command, int32_t flags, void* argument);
typedef void(SERVICE_CALL* module_shutdown_entry)(int32_t zero);

// ---------------------------------------------------------------------------
// The directory-service module: the first "QN_*.DLL" of the program
// directory. Its 25 entries are looked up by the names of string list 8 of
// TOLVANE.DAT; they return signed 16-bit results unless noted.

#pragma pack(push, 1)
// Passed by address to the initialisation entry.
struct directory_init_record {
    uint32_t one;   // 1
    uint32_t zero;  // 0
    char base_directory[128];
    const list_header* domains;
    const list_header* groups;
    const services_table* services;  // built for this call only
};

struct user_info {
    char first_text[60];
    char forward_to[60];  // forwarding address
    char third_text[60];
    uint32_t flags;       // user_info_flags
    uint8_t spare;
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(directory_init_record, 148);
ASSERT_RECORD_OFFSET(directory_init_record, domains, 136);
ASSERT_RECORD_OFFSET(directory_init_record, services, 144);
ASSERT_RECORD_SIZE(user_info, 185);

enum user_info_flags : uint32_t {
    USER_NO_NOTICE = 0x02,
    USER_MAIL_DISABLED = 0x04,
    USER_KEEP_FORWARDED_COPY = 0x10,
};

typedef int16_t(SERVICE_CALL* directory_init_entry)(directory_init_record* record);
typedef int16_t(SERVICE_CALL* directory_mailbox_entry)(const char* user, const char* host, char* path_out);
typedef int16_t(SERVICE_CALL* directory_is_local_entry)(const char* host, const char* user, char* out);
typedef int16_t(SERVICE_CALL* directory_user_begin_entry)(const char* host, const char* pattern, char* name_out,
                                                          int name_size, char* address_out, int address_size,
                                                          char* full_name_out, int full_name_size,
                                                          void** context_out);
typedef int16_t(SERVICE_CALL* directory_user_next_entry)(char* name_out, int name_size, char* address_out,
                                                         int address_size, char* full_name_out, int full_name_size,
                                                         void* context);
typedef void(SERVICE_CALL* directory_context_entry)(void* context);
typedef void(SERVICE_CALL* directory_user_info_entry)(const char* user, const char* host, char* first_out,
                                                      int first_size, char* forward_out, int forward_size,
                                                      char* third_out, int third_size, uint32_t* flags_out);
typedef int16_t(SERVICE_CALL* directory_group_begin_entry)(const char* host, const char* group, char* entry_out,
                                                           uint16_t size, void** context_out);
typedef int16_t(SERVICE_CALL* directory_group_next_entry)(char* entry_out, uint16_t size, void* context);
typedef int16_t(SERVICE_CALL* directory_check_group_entry)(const char* host, const char* group, const char* user);
typedef void(SERVICE_CALL* directory_broadcast_entry)(const char* user, const char* host, const char* text);
typedef int16_t(SERVICE_CALL* directory_check_password_entry)(const char* user, const char* reserved, char* text,
                                                              int mode);
typedef int16_t(SERVICE_CALL* directory_notify_entry)(const char* message, const char* user, const char* host);
typedef int16_t(SERVICE_CALL* directory_date_entry)(packed_date* out);
typedef int16_t(SERVICE_CALL* directory_query_entry)();
typedef void(SERVICE_CALL* directory_void_entry)();
typedef int16_t(SERVICE_CALL* directory_access_begin_entry)(const char* user, const char* host, void** context);
typedef int16_t(SERVICE_CALL* directory_info_entry)(char* out, int size);
typedef int32_t(SERVICE_CALL* directory_set_password_entry)(const char* user, const char* reserved,
                                                            const char* text, const char* reserved2,
                                                            int mode);  // 32-bit
typedef int32_t(SERVICE_CALL* directory_synonym_entry)(char* result_out, const char* address);  // 32-bit
typedef int32_t(SERVICE_CALL* directory_network_entry)(int flag);                               // 32-bit
