// The builder record behind the opaque handle, shared by the builder's own
// files only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "mailcore/engine/compose/message_builder.h"
#include "mailcore/engine/lists/dlist.h"

enum : uint16_t {
    ALLOC_BUILDER = 7500,
    ALLOC_BUILDER_TEXT = 7501,
    ALLOC_BUILDER_ATTACHMENT = 7502,
    ALLOC_BUILDER_HEADER = 7503,
};

constexpr uint32_t kBuilderMarker = 0x444C4243;  // "CBLD"

struct compose_attachment {
    int32_t flags;
    char path[COMPOSE_PATH_SIZE];
    char description[128];
    char type[50];
    int32_t encoding;
};

struct message_builder {
    uint32_t marker;
    uint32_t kind;
    int32_t flags;
    uint32_t job_flags;
    char* to;
    char* subject;
    char* cc;
    char* from;
    char body_path[COMPOSE_PATH_SIZE];
    list_header attachments;   // compose_attachment, inline
    list_header header_lines;  // char*, owned by the builder
    char written_path[MAX_PATH];
};

// Null for a null pointer or a record without the marker.
message_builder* valid_builder(message_builder* builder);

// Deletes the message file written for submission and forgets it.
void forget_written_file(message_builder* builder);

// The host name for postmaster@ addresses.
const char* builder_host_name();
