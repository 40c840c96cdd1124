// One open mailbox of a local user and its folder locations, as the store
// hands them to the core and to loaded protocol modules. Both records are
// read by outside code at fixed offsets, so their layouts hold to the byte on
// the 32-bit target.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/record_layout.h"
#include "mailcore/engine/lists/dlist.h"
#include "mailcore/store/formats/format_module.h"

constexpr int MAILBOX_LOCATIONS = 10;

// Mailbox flag set by callers outside the store: further opens are refused
// and deleted messages are first copied into "Deleted Messages".
constexpr uint8_t MAILBOX_EXCLUSIVE = 0x01;

// Flag bits of location_record.flags.
enum location_flag : uint32_t {
    LOCATION_IN_HIERARCHY = 0x04,
    LOCATION_ID_NOT_KEPT = 0x08,
};

#pragma pack(push, 1)

struct location_record {
    uint32_t flags;
    char name[50];
    char directory[128];
    char id[34];
    void* instances[FORMAT_SLOT_COUNT];  // per module slot
    uint16_t control_module;             // 0 = none
    uint8_t reserved[4];
};

struct mailbox_record {
    uint8_t flags;
    uint8_t reserved0[3];
    int32_t references;
    char user[48];
    char directory[128];
    list_header folders;  // folder_record, element size 178, copy mode 1
    // The store's own state of an open in progress (the event that later
    // openers of the same mailbox wait on); not part of the published view.
    HANDLE opened_event;
#if !defined(_WIN64)
    uint8_t reserved1[4];
#endif
    list_header hierarchy;
    int32_t open_state;  // 0 opening, 1 open, -1 failed
    uint8_t reserved2[4];
    list_header hierarchy_view;
    uint8_t reserved3[8];
    folder_record* new_mail;
    location_record* locations[MAILBOX_LOCATIONS];
    CRITICAL_SECTION lock;
    int32_t idle_since;  // seconds; 0 while in use
};

#pragma pack(pop)

ASSERT_RECORD_SIZE(location_record, 302);
ASSERT_RECORD_OFFSET(location_record, name, 4);
ASSERT_RECORD_OFFSET(location_record, directory, 54);
ASSERT_RECORD_OFFSET(location_record, id, 182);
ASSERT_RECORD_OFFSET(location_record, instances, 216);
ASSERT_RECORD_OFFSET(location_record, control_module, 296);

ASSERT_RECORD_SIZE(mailbox_record, 352);
ASSERT_RECORD_OFFSET(mailbox_record, references, 4);
ASSERT_RECORD_OFFSET(mailbox_record, user, 8);
ASSERT_RECORD_OFFSET(mailbox_record, directory, 56);
ASSERT_RECORD_OFFSET(mailbox_record, folders, 184);
ASSERT_RECORD_OFFSET(mailbox_record, hierarchy, 216);
ASSERT_RECORD_OFFSET(mailbox_record, hierarchy_view, 248);
ASSERT_RECORD_OFFSET(mailbox_record, new_mail, 280);
ASSERT_RECORD_OFFSET(mailbox_record, locations, 284);
ASSERT_RECORD_OFFSET(mailbox_record, lock, 324);
ASSERT_RECORD_OFFSET(mailbox_record, idle_since, 348);
