/*
 * Fills the table of function pointers through which loaded code reaches the core. Many slots
 * point straight at a core routine; a few point at the small adapters here, which add what the
 * table's form does not carry, such as a buffer size or the meaning of a null argument.
 * build_services_table clears the table, writes its size and version and then sets the slots by
 * member name. The last slot holds an object pointer instead of a function, fetched once and
 * shared by each table built in the process.
 */
#include "mailcore/engine/services/services_table.h"

#include <cstring>

#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/addresses/classify_address.h"
#include "mailcore/engine/addresses/groups_and_lists.h"
#include "mailcore/engine/config/ini_rewrite.h"
#include "mailcore/engine/dates/date_template.h"
#include "mailcore/engine/dates/date_texts.h"
#include "mailcore/engine/dates/packed_date.h"
#include "mailcore/engine/dates/timezone.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/events/event_registry.h"
#include "mailcore/engine/export/write_job_to_file.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/queue/job_files.h"
#include "mailcore/engine/queue/job_queue.h"
#include "mailcore/engine/queue/queue_lock.h"
#include "mailcore/engine/startup/core_main.h"
#include "mailcore/engine/statistics/statistics_store.h"
#include "mailcore/store/enclosures/attachment_list.h"
#include "mailcore/store/enclosures/binhex.h"
#include "mailcore/store/folders/folder_operations.h"
#include "mailcore/store/formats/format_table.h"
#include "mailcore/store/formats/single_file/single_file_module.h"
#include "mailcore/store/headers/addresses.h"
#include "mailcore/store/insertion/insert_message_text.h"
#include "mailcore/store/headers/file_space.h"
#include "mailcore/store/headers/rewrite_message_headers.h"
#include "mailcore/store/headers/rfc822_date.h"
#include "mailcore/store/headers/summary_scan.h"
#include "mailcore/store/hierarchy/folder_hierarchy.h"
#include "mailcore/store/lists/list_locks.h"
#include "mailcore/store/lists/list_mail.h"
#include "mailcore/store/lists/list_passwords.h"
#include "mailcore/store/lists/list_table.h"
#include "mailcore/store/lists/membership_file.h"
#include "mailcore/store/lists/subscription_confirmation.h"
#include "mailcore/store/mailbox/mailbox_manager.h"
#include "mailcore/store/messages/msgfile.h"
#include "mailcore/store/mime/base64.h"
#include "mailcore/store/mime/encoded_words.h"
#include "mailcore/store/mime/extract_part.h"
#include "mailcore/store/mime/mime_header.h"
#include "mailcore/store/printing/print_options.h"
#include "mailcore/store/templates/notification_template.h"

namespace {

// Entries whose core routine takes a buffer size, a default argument or
// reads null differently from the table's form. Loaded code passes no size:
// these buffers are the widths the table's users have always provided.
constexpr size_t kDateTextSize = 64;
// These widths are a promise to callers. Raising one would let a core routine write past a buffer
// that loaded code provides, because the call itself gives no size to check against.
constexpr size_t kZoneTextSize = 16;

// The caller must bring 64 bytes. The routine's own return value is passed through, so the adapter
// changes only the argument list.
char* SERVICE_CALL date_header_entry(char* out) { return make_date_header(out, kDateTextSize); }
// Works under the same 64-byte rule as date_header_entry.
char* SERVICE_CALL received_date_entry(char* out) { return make_received_date(out, kDateTextSize); }
// Here the caller's buffer is 16 bytes, not the 64 of the two date texts, so the constants must
// not be swapped.
char* SERVICE_CALL timezone_entry(char* out) { return get_timezone_offset(out, kZoneTextSize); }
// A file-name template gives a path.
void SERVICE_CALL expand_date_template_entry(char* out, const char* text) { expand_date_template(out, MAX_PATH, text); }

// The table's form answers the length of the text written.
int32_t SERVICE_CALL encode_base64_entry(char* out, const void* data, int32_t length) {
    // The routine has to leave a terminated text in out, because the length is measured from it
    // afterwards. The answer counts characters written, without the terminator, and not bytes
    // read: 3 bytes of data give at least 4 characters.
    encode_base64(out, data, length);
    return static_cast<int32_t>(std::strlen(out));
}

// Hands arguments and result on unchanged and just gives the slot a function of the type the table
// declares. The decoding table is the caller's choice and is not examined here.
int32_t SERVICE_CALL decode_base64_entry(char* out, const char* text, const unsigned char* table) {
    return decode_base64_text(out, text, table);
}

// A null second date means now.
int32_t SERVICE_CALL compare_dates_entry(const packed_date* date, const packed_date* other) {
    // Lives on the stack of this call, which is long enough: other points to it only until the
    // comparison returns.
    packed_date now;
    if (!other) {
        // The clock is read on each call with a null second date, so two such comparisons in a row
        // may be made against different moments. The first date has no such default and is passed
        // on as it comes.
        get_packed_date(&now);
        other = &now;
    }
    return compare_packed_dates(date, other);
}

// The table's form takes an untyped pointer, so the compiler cannot check the caller. What is
// passed must really be a stats_section_definition.
int32_t SERVICE_CALL create_section_entry(const void* definition) {
    return stats_create_section(static_cast<const stats_section_definition*>(definition));
}

// The printer chooser is a dialog of the administration interface; a core
// built without it has no printer to offer (0: no dialog ran).
int32_t SERVICE_CALL choose_printer_entry(char* printer, int32_t size) {
    // The desktop is looked up at each call and not when the table is built, so one installed
    // later is found without rebuilding the table. A desktop may also exist without a chooser,
    // which is why both are tested.
    const core_desktop* desktop = current_core_desktop();
    return desktop && desktop->choose_printer ? desktop->choose_printer(printer, size) : 0;
}

// The static makes oif_get_hub run on the first call only; later calls return the same pointer,
// and C++ guards the initialisation against threads that arrive together. Whatever the first call
// gave is kept for the life of the process, even a null.
oif_hub* process_hub() {
    static oif_hub* hub = oif_get_hub();
    return hub;
}

}  // namespace

// Stands in slots 131, 132, 135 and 136, which can therefore be called without a null test. It
// takes no arguments, gives no result and touches no state, unlike the reserved slots, which are
// null.
void SERVICE_CALL no_operation() {}

// One line per slot, in slot order. A unit that joins the core fills its
// slots here; a null line is a service not offered yet (never a stand-in that
// claims success).
void build_services_table(services_table* t) {
    // Clears the whole structure first, so a member that has no line below reads as null and not
    // as stray memory. It also means that each slot is null for a moment: a table that other
    // threads already call through must not be built again in place.
    std::memset(t, 0, sizeof *t);
    // The size in bytes of the structure this core was built with. Loaded code can compare it with
    // the offset of a late slot to learn whether that slot exists before reading it.
    t->size = sizeof *t;
    t->major_version = SERVICES_MAJOR_VERSION;
    t->minor_version = SERVICES_MINOR_VERSION;

    // The slot's return type is char*, but not each answer is a text: the two fonts and the frame
    // window are handles cast to that type and must be cast back. The texts belong to the core and
    // have only had their const removed, so a caller copies one before changing it. An unknown
    // index gives null, and so does the frame window when the run has no frame.
    t->get_core_variable = get_core_variable;                    // 0
    // The number behind each line is the member's position in the structure, which these
    // assignments do not set. Moving a line here changes nothing for loaded code, while moving a
    // member in the structure changes what its calls reach.
    t->classify_address = classify_address;                      // 1
    t->lookup_group = lookup_group;                              // 2
    t->extract_address = extract_address;                        // 3
    // Assigned without a cast, like the other direct entries, so the compiler compares the
    // routine's parameters and calling convention with the slot. A core routine whose signature
    // changes stops the build here, and then needs an adapter that keeps the old form.
    t->next_address_in_list = next_address_in_list;              // 4
    t->extract_display_name = extract_display_name;              // 5
    t->find_list = find_list;                                    // 6 mailing lists
    t->send_user_broadcast = send_user_broadcast;                // 7
    t->get_mailbox_path = get_mailbox_path;                      // 8
    // compare_dates_entry uses this same routine for a null second date, so a date fetched through
    // this slot and a later comparison with now go by the same clock.
    t->get_packed_date = get_packed_date;                        // 9
    t->check_user_password = check_user_password;                // 10
    t->replace_ini_section = replace_ini_section;                // 11
    t->set_module_state = set_module_state;                      // 12
    t->open_queue_scan = open_queue_scan;                        // 13
    t->next_queue_job = next_queue_job;                          // 14
    t->end_queue_scan = end_queue_scan;                          // 15
    t->open_job = open_job;                                      // 16
    t->close_job = close_job;                                    // 17
    t->rewind_job = rewind_job;                                  // 18
    t->release_job = release_job;                                // 19
    t->increment_job_retries = increment_job_retries;            // 20
    t->delete_job = delete_job;                                  // 21
    t->requeue_job = requeue_job;                                // 22
    t->get_job_info = get_job_info;                              // 23
    // create_job has a slot of its own at 228. Both must stay where they are, since code built
    // against one number does not look for the other.
    t->create_job_basic = create_job_basic;                      // 24
    t->add_job_recipient = add_job_recipient;                    // 25
    t->append_job_data_line = append_job_data_line;              // 26
    t->read_job_data_line = read_job_data_line;                  // 27
    t->next_job_recipient = next_job_recipient;                  // 28
    t->set_recipient_state = set_recipient_state;                // 29
    t->set_recipient_addresses = set_recipient_addresses;        // 30
    t->append_job_diagnostic = append_job_diagnostic;            // 31
    t->get_job_diagnostic_path = get_job_diagnostic_path;        // 32
    t->add_seconds_to_packed_date = add_seconds_to_packed_date;  // 33
    t->begin_group_enumeration = begin_group_enumeration;        // 34
    t->next_group_member = next_group_member;                    // 35
    t->end_group_enumeration = end_group_enumeration;            // 36
    t->is_local_user = is_local_user;                            // 37
    t->check_user_group = check_user_group;                      // 38
    t->begin_user_enumeration = begin_user_enumeration;          // 39
    t->next_user = next_user;                                    // 40
    t->find_user = find_user;                                    // 41
    t->end_user_enumeration = end_user_enumeration;              // 42
    t->get_user_info = get_user_info;                            // 43
    t->notify_new_mail = notify_new_mail;                        // 44
    t->begin_user_access = begin_user_access;                    // 45
    t->end_user_access = end_user_access;                        // 46
    // One slot that leads to ten more services, picked by the command number. A command added
    // there needs no new member in this table, and a number it does not know answers
    // CORE_COMMAND_UNKNOWN.
    t->core_command = core_command;                              // 47
    t->format_packed_date = format_packed_date;                  // 48
    // Goes through the adapter because make_date_header wants a size that the slot's form lacks.
    // The same holds for slot 50.
    t->make_date_header = date_header_entry;                     // 49
    t->make_received_date = received_date_entry;                 // 50
    // The msgfile calls run from here to slot 61 and go on at 107 and 109. Bringing them together
    // would move the slots between and break the numbering.
    t->msgfile_open = msgfile_open;                              // 51
    t->msgfile_open_message = msgfile_open_message;              // 52
    t->msgfile_close = msgfile_close;                            // 53
    t->msgfile_read_line = msgfile_read_line;                    // 54
    t->msgfile_getc = msgfile_getc;                              // 55
    t->msgfile_ungetc = msgfile_ungetc;                          // 56
    t->msgfile_read = msgfile_read;                              // 57
    t->msgfile_tell = msgfile_tell;                              // 58
    t->msgfile_seek = msgfile_seek;                              // 59
    t->msgfile_read_header_line = msgfile_read_header_line;      // 60
    t->msgfile_find_header = msgfile_find_header;                // 61
    t->write_job_to_file = write_job_to_file;                    // 62
    t->scan_message_summary = scan_message_summary;              // 63
    t->decode_message_to_file = decode_message_to_file;          // 64
    t->mime_parse_header = mime_parse_header;                    // 65
    t->mime_free_tree = mime_free_tree;                          // 66
    t->extract_part_as_message = extract_part_as_message;        // 67
    t->decode_header_text = decode_header_text;                  // 68
    t->encode_header_text = encode_header_text;                  // 69
    t->compose_new = compose_new;                                // 70
    t->compose_free = compose_free;                              // 71
    t->compose_set_field = compose_set_field;                    // 72
    t->compose_add_attachment = compose_add_attachment;          // 73
    t->compose_write_file = compose_write_file;                  // 74
    t->compose_submit = compose_submit;                          // 75
    // The adapter is needed for its result: the slot promises the length of the encoded text,
    // which the adapter measures after the core routine has run.
    t->encode_base64 = encode_base64_entry;                      // 76
    t->decode_base64_text = decode_base64_entry;                 // 77
    t->stats_create_section = create_section_entry;              // 78
    // Slots 79 and 81 point at functions in spite of their names, whereas reserved_193 and its
    // like are null. The word "reserved" alone does not tell a caller whether a slot may be
    // called.
    t->stats_reserved_1 = stats_reserved_1;                      // 79
    t->stats_add_counter = stats_add_counter;                    // 80
    t->stats_reserved_2 = stats_reserved_2;                      // 81
    t->stats_set_text = stats_set_text;                          // 82
    t->stats_set_value = stats_set_value;                        // 83
    t->get_job_file_position = get_job_file_position;            // 84
    t->seek_job_file = seek_job_file;                            // 85
    t->set_job_flags = set_job_flags;                            // 86
    t->write_system_message = write_system_message;              // 87
    t->write_system_message_fmt = write_system_message_fmt;      // 88
    t->add_builtin_user = add_builtin_user;                      // 89
    t->set_user_password = set_user_password;                    // 90
    // Statistics calls again, apart from slots 78 to 83. Their order in the table is fixed by
    // position, not by subject, so a related service may stand far from its group.
    t->stats_next_section = stats_next_section;                  // 91
    t->stats_next_counter = stats_next_counter;                  // 92
    t->stats_get_value = stats_get_value;                        // 93
    t->stats_write_report = stats_write_report;                  // 94
    t->find_job_by_name = find_job_by_name;                      // 95
    t->get_job_dates = get_job_dates;                            // 96
    // The slot is filled whether or not a desktop is present. A caller therefore learns from the
    // result 0, and not from a null slot, that no dialog ran.
    t->choose_printer = choose_printer_entry;                    // 97 printing
    t->print_message_file = print_message_file;                  // 98 printing
    t->folder_copy_message = folder_copy_message;                // 99 folder operations
    t->folder_delete_message = folder_delete_message;            // 100
    t->folder_move_message = folder_move_message;                // 101
    t->folder_update_message_flags = folder_update_message_flags; // 102
    t->folder_set_message_read = folder_set_message_read;        // 103
    t->folder_update_message_summary = folder_update_message_summary; // 104
    // The clearing above has already made this null; the line keeps the sequence complete and
    // shows that number 105 is taken. Callers have to test the slot before they call it.
    t->folder_message_reserved_op = nullptr;                     // 105
    t->message_find_header = message_find_header;                // 106
    t->msgfile_save_to_file = msgfile_save_to_file;              // 107
    t->message_save_to_file = message_save_to_file;              // 108
    t->msgfile_is_new_mail = msgfile_is_new_mail;                // 109
    t->folder_create = folder_create;                            // 110 folder operations
    t->folder_create_ex = folder_create_ex;                      // 111
    t->folder_open = folder_open;                                // 112
    t->folder_close = folder_close;                              // 113
    t->folder_delete = folder_delete;                            // 114
    t->folder_rename = folder_rename;                            // 115
    t->find_folder_by_id = find_folder_by_id;                    // 116
    t->find_folder_by_name = find_folder_by_name;                // 117
    t->next_folder = next_folder;                                // 118
    t->folder_get_owner_window = folder_get_owner_window;        // 119
    t->folder_import_message_file = folder_import_message_file;  // 120
    t->open_mailbox = open_mailbox;                              // 121
    t->close_mailbox = close_mailbox;                            // 122
    t->refresh_new_mail = refresh_new_mail;                      // 123
    t->mailbox_add_location = mailbox_add_location;              // 124
    t->mailbox_remove_location = mailbox_remove_location;        // 125
    t->folder_get_property = folder_get_property;                // 126
    t->folder_get_format_type = folder_get_format_type;          // 127
    t->mailbox_get_location_id = mailbox_get_location_id;        // 128
    t->single_file_folder_attach = single_file_folder_attach;    // 129
    t->single_file_folder_detach = single_file_folder_detach;    // 130
    // The member's type has to be a function without arguments for this assignment to compile. A
    // real service put here later would need another type, and callers of the present form would
    // then pass it nothing.
    t->no_operation_131 = no_operation;                          // 131
    t->no_operation_132 = no_operation;                          // 132
    t->binhex_crc_update = binhex_crc_update;                    // 133
    t->get_file_size = get_file_size;                            // 134
    t->no_operation_135 = no_operation;                          // 135
    t->no_operation_136 = no_operation;                          // 136
    t->binhex_decode_file = binhex_decode_file;                  // 137
    t->binhex_read_header = binhex_read_header;                  // 138
    t->hierarchy_place_folder = hierarchy_place_folder;          // 139 folder hierarchy
    t->hierarchy_find_tray = hierarchy_find_tray;                // 140
    t->load_hierarchy = load_hierarchy;                          // 141
    t->save_hierarchy = save_hierarchy;                          // 142
    t->hierarchy_get_entry = hierarchy_get_entry;                // 143
    t->hierarchy_find_entry = hierarchy_find_entry;              // 144
    t->scan_legacy_attachments = scan_legacy_attachments;        // 145
    t->list_message_attachments = list_message_attachments;      // 146
    t->list_file_attachments = list_file_attachments;            // 147
    // The adapter announces MAX_PATH bytes to the core routine, so the caller's buffer must be
    // that large even for a short template. The notification templates in slot 157 are assigned
    // directly and do not share this rule.
    t->expand_date_template = expand_date_template_entry;        // 148 templates
    t->hierarchy_create_entry = hierarchy_create_entry;          // 149 folder hierarchy
    t->hierarchy_delete_entry = hierarchy_delete_entry;          // 150
    // Not a hierarchy call, although it stands between two groups of them; slots 152 and 153
    // continue the hierarchy.
    t->get_use_count = get_use_count;                            // 151
    t->hierarchy_move_entry = hierarchy_move_entry;              // 152 folder hierarchy
    t->hierarchy_rename_entry = hierarchy_rename_entry;          // 153
    t->lock_mailbox = lock_mailbox;                              // 154
    t->unlock_mailbox = unlock_mailbox;                          // 155
    t->network_available = network_available;                    // 156
    t->expand_notification_template = expand_notification_template; // 157 templates
    t->open_membership_file = open_membership_file;              // 158 list membership
    t->close_membership_file = close_membership_file;            // 159
    t->get_member_record_position = get_member_record_position;  // 160
    t->seek_membership_file = seek_membership_file;              // 161
    t->read_next_member = read_next_member;                      // 162
    t->find_member = find_member;                                // 163
    t->add_member = add_member;                                  // 164
    t->update_member = update_member;                            // 165
    t->delete_member = delete_member;                            // 166
    t->lock_list_table = lock_list_table;                        // 167 mailing lists
    t->get_job_data_file_path = get_job_data_file_path;          // 168
    t->release_job_data_file = release_job_data_file;            // 169
    t->copy_job_data_file = copy_job_data_file;                  // 170
    t->rewrite_message_headers = rewrite_message_headers;        // 171
    t->get_job_status = get_job_status;                          // 172
    t->decode_encoded_words = decode_encoded_words;              // 173
    t->register_event_handler = register_event_handler;          // 174
    t->unregister_event_handler = unregister_event_handler;      // 175
    t->broadcast_event = broadcast_event;                        // 176
    t->lock_queue = lock_queue;                                  // 177
    t->unlock_queue = unlock_queue;                              // 178
    t->lock_list = lock_list;                                    // 179 mailing lists
    t->unlock_list = unlock_list;                                // 180
    t->insert_message_text = insert_message_text;                // 181 text insertion
    t->send_list_file = send_list_file;                          // 182 list membership
    t->generate_list_password = generate_list_password;          // 183
    t->check_list_password = check_list_password;                // 184
    t->begin_subscription_confirmation = begin_subscription_confirmation;        // 185
    t->complete_subscription_confirmation = complete_subscription_confirmation;  // 186
    t->count_lists = count_lists;                                // 187 mailing lists
    t->append_base64_part = append_base64_part;                  // 188
    t->decode_base64_part = decode_base64_part;                  // 189
    // The object interface takes slots 190 to 221 apart from the nulls at 193, 196 and 197, with
    // oif_has_type at 226 and the hub itself at 229.
    t->oif_new = oif_new;                                        // 190
    t->oif_dispose_handle = oif_dispose_handle;                  // 191
    t->oif_use_handle = oif_use_handle;                          // 192
    // The empty place has to stay. Were the member removed, each later one would move down by one,
    // and code that calls slot 194 for oif_compare would reach oif_compare_str instead.
    t->reserved_193 = nullptr;                                   // 193
    t->oif_compare = oif_compare;                                // 194
    t->oif_compare_str = oif_compare_str;                        // 195
    // Two empty places in a row. Without them slot 198 would hold oif_set_attribute, so code built
    // to read an attribute would call the routine for setting one, with arguments meant for
    // another function.
    t->reserved_196 = nullptr;                                   // 196
    t->reserved_197 = nullptr;                                   // 197
    t->oif_get_attribute = oif_get_attribute;                    // 198
    t->oif_get_attribute_info = oif_get_attribute_info;          // 199
    t->oif_set_attribute = oif_set_attribute;                    // 200
    t->oif_do_method = oif_do_method;                            // 201
    t->oif_scan_first = oif_scan_first;                          // 202
    t->oif_scan_last = oif_scan_last;                            // 203
    t->oif_scan_next = oif_scan_next;                            // 204
    t->oif_scan_prev = oif_scan_prev;                            // 205
    t->oif_end_scan = oif_end_scan;                              // 206
    t->oif_search_first = oif_search_first;                      // 207
    t->oif_search_next = oif_search_next;                        // 208
    t->oif_end_search = oif_end_search;                          // 209
    t->oif_add = oif_add;                                        // 210
    t->oif_addto = oif_addto;                                    // 211
    t->oif_delete = oif_delete;                                  // 212
    t->oif_change = oif_change;                                  // 213
    t->oif_commit_changes = oif_commit_changes;                  // 214
    t->oif_cancel_changes = oif_cancel_changes;                  // 215
    t->oif_register = oif_register;                              // 216
    t->oif_make_handle = oif_make_handle;                        // 217
    t->oif_change_data = oif_change_data;                        // 218
    t->oif_recreate_object = oif_recreate_object;                // 219
    t->oif_override_object = oif_override_object;                // 220
    t->oif_unoverride_object = oif_unoverride_object;            // 221
    t->parse_rfc822_date = parse_rfc822_date;                    // 222
    t->packed_date_to_local = packed_date_to_local;              // 223
    // Points at the adapter because null is a legal second date in the table's form. With
    // compare_packed_dates assigned directly, that null would go to the core routine in place of
    // the current time.
    t->compare_packed_dates = compare_dates_entry;               // 224
    // The caller's buffer must hold 16 bytes, the size timezone_entry passes on.
    t->get_timezone_offset = timezone_entry;                     // 225
    t->oif_has_type = oif_has_type;                              // 226
    // Null like the other reserved slots; it keeps create_job at 228 and the hub at 229.
    t->reserved_227 = nullptr;                                   // 227
    t->create_job = create_job;                                  // 228
    // This value is worked out while the table is being filled: the first build in the process
    // calls oif_get_hub, so the object interface must be able to answer by then. Later builds
    // store the same pointer. Since the slot holds an object, loaded code uses it as a pointer and
    // does not call it. A new member can go only behind this one without moving an existing slot.
    t->hub = process_hub();                                      // 229
}
