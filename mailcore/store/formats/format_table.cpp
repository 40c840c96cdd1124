/*
 * Keeps a heap copy of each registered format's function block in a process-wide slot table and
 * works out which block and instance serve a folder. A registration function fills a block on the
 * stack, and only after it succeeds is the block copied and put in its slot. Folder look-ups meet
 * in get_folder_format_module, which joins the folder's slot number with its location's instance;
 * modules reach the same look-up through the host's query callback. The table owns the blocks, but
 * an instance may belong to a mailbox, so there are two ways to tear down.
 */
#include "mailcore/store/formats/format_table.h"

#include <windows.h>

#include <cstring>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/store/mailbox/mailbox_record.h"

namespace {

constexpr alloc_id kModuleCopyId = 2200;
constexpr alloc_id kHostId = 2201;

format_module_table_record g_table{};

void* host_allocate(int size) { return tracked_calloc(size, 2202); }
void host_release(void* block) { tracked_free(block); }

}  // namespace

format_module_table_record* format_module_table() { return &g_table; }

format_module_host* format_host() {
    if (!g_table.host) {
        auto* host = static_cast<format_module_host*>(tracked_calloc(sizeof(format_module_host), kHostId));
        if (!host) return nullptr;
        host->size = 28;
        host->version = 0x0302;
        host->allocate = host_allocate;
        host->release = host_release;
        host->query = format_module_query;
        g_table.host = host;
    }
    return g_table.host;
}

int install_format_module(int slot, format_module_register registration, const char* location_directory) {
    if (slot < 0 || slot >= FORMAT_SLOT_COUNT || !registration) return 0;
    format_module_host* host = format_host();
    if (!host) return 0;
    format_module block{};
    void* instance = nullptr;
    if (!registration(host, &block, location_directory, 0, &instance)) return 0;
    auto* copy = static_cast<format_module*>(tracked_malloc(sizeof(format_module), kModuleCopyId));
    if (!copy) {
        // Nothing else names the new instance yet, so it is released here or lost.
        if (block.release_instance && instance) block.release_instance(instance);
        return 0;
    }
    *copy = block;
    copy->slot = static_cast<uint16_t>(slot);
    // The old block goes only now that its successor is complete, so a failed registration or
    // allocation leaves the slot as it was. Block pointers handed out earlier for this slot are
    // invalid afterwards.
    if (format_module* old = g_table.slots[slot]) {
        if (old->release_instance && old->default_instance) old->release_instance(old->default_instance);
        tracked_free(old);
    }
    g_table.slots[slot] = copy;
    return 1;
}

void discard_format_modules() {
    for (auto& slot : g_table.slots) {
        if (!slot) continue;
        if (slot->release_instance && slot->default_instance) slot->release_instance(slot->default_instance);
        tracked_free(slot);
        slot = nullptr;
    }
    // Freed after the modules, so the host block still exists while their release_instance
    // callbacks run. With the pointer cleared, the next format_host call builds a new one.
    tracked_free(g_table.host);
    g_table.host = nullptr;
}

format_module* find_format_module(const char* display_name) {
    if (!display_name) return g_table.slots[FORMAT_SLOT_VERSION2];
    for (format_module* module : g_table.slots) {
        if (!module) continue;  // a format without its set-up does not hide the ones after it
        // The display name may fill its field with no terminator, so it is compared through a copy
        // one byte longer.
        char name[sizeof module->display_name + 1];
        memcpy(name, module->display_name, sizeof module->display_name);
        name[sizeof module->display_name] = '\0';
        if (lstrcmpiA(name, display_name) == 0) return module;
    }
    return nullptr;
}

format_module* get_folder_format_module(const folder_record* folder, void** instance_out) {
    if (instance_out) *instance_out = nullptr;
    if (!folder || folder->module_slot >= FORMAT_SLOT_COUNT) return nullptr;
    format_module* module = g_table.slots[folder->module_slot];
    // Without instance_out the location is not looked at, so a caller that wants only the module
    // gets it even when the folder's location is gone.
    if (!module || !instance_out) return module;
    if (auto* mailbox = static_cast<mailbox_record*>(folder->mailbox)) {
        // A mailbox's folder uses the module's instance at the folder's
        // location; a removed location leaves the folder without a module.
        location_record* location =
            folder->location < MAILBOX_LOCATIONS ? mailbox->locations[folder->location] : nullptr;
        if (!location) return nullptr;
        *instance_out = location->instances[folder->module_slot];
    } else {
        // A folder outside any mailbox (the single-file pseudo-folder, the
        // maintenance tools' folders) lives at the home location.
        *instance_out = module->default_instance;
    }
    // The instance can still be null here, when the location holds none for this slot; a non-null
    // module does not promise an instance.
    return module;
}

int register_format_module(int slot, format_module_register registration, const char* location_directory,
                           int location_index, void** instance_out) {
    if (instance_out) *instance_out = nullptr;
    if (slot < 0 || slot >= FORMAT_SLOT_COUNT || !registration) return 0;
    format_module_host* host = format_host();
    if (!host) return 0;
    format_module block{};
    void* instance = nullptr;
    if (!registration(host, &block, location_directory, location_index, &instance)) return 0;
    if (instance_out) *instance_out = instance;
    // Only the home location fills a slot, and only an empty one: a second mailbox registering
    // slot 1 at location 0 gets its own instance, while the table keeps the first block and its
    // default instance.
    if (location_index != 0 || g_table.slots[slot]) return 1;
    auto* copy = static_cast<format_module*>(tracked_malloc(sizeof(format_module), static_cast<alloc_id>(2303 + slot)));
    if (!copy) return 1;  // the instance still serves this mailbox; the next open tries again
    *copy = block;
    copy->slot = static_cast<uint16_t>(slot);
    g_table.slots[slot] = copy;
    return 1;
}

// To be called when a mailbox releases an instance that may be a default. Otherwise
// discard_format_modules or a later install_format_module would release it a second time, and
// folders outside a mailbox would still be given it.
void forget_default_instance(int slot, void* instance) {
    if (slot < 0 || slot >= FORMAT_SLOT_COUNT || !instance) return;
    if (format_module* module = g_table.slots[slot])
        if (module->default_instance == instance) module->default_instance = nullptr;
}

void discard_format_module_blocks() {
    for (auto& slot : g_table.slots) {
        tracked_free(slot);
        slot = nullptr;
    }
}

void* format_module_query(int code, int, folder_record* folder, int) {
    if (code != FORMAT_QUERY_FOLDER_INSTANCE || !folder) return nullptr;
    void* instance = nullptr;
    if (!get_folder_format_module(folder, &instance)) return nullptr;
    return instance;
}

int invoke_format_module_control(int slot, int code, int size, void* out) {
    if (slot < 0 || slot >= FORMAT_SLOT_COUNT) return 0;
    format_module* module = g_table.slots[slot];
    if (!module || !module->control) return 0;
    return module->control(code, nullptr, size, out);
}

int folder_get_property(folder_record* folder, int code, int size, void* out) {
    if (!folder || !out || size <= 0) return 0;
    auto* mailbox = static_cast<mailbox_record*>(folder->mailbox);
    if (code == FMCTL_FOLDER_FILE_NAME) {
        // The new-mail folder has no file of its own to name, so it answers with an empty text and
        // success, unlike another folder with an empty file name, which fails.
        if (mailbox && mailbox->new_mail == folder) {
            static_cast<char*>(out)[0] = '\0';
            return 1;
        }
        char name[sizeof folder->file_name + 1];
        memcpy(name, folder->file_name, sizeof folder->file_name);
        name[sizeof folder->file_name] = '\0';
        if (!name[0]) return 0;
        // Cuts the name to size - 1 characters and still reports success: "REPORTS" with a size of
        // 5 gives "REPO".
        lstrcpynA(static_cast<char*>(out), name, size);
        return 1;
    }
    if (code == FMCTL_MAILBOX_DIRECTORY) {
        if (!mailbox) return 0;
        lstrcpynA(static_cast<char*>(out), mailbox->directory, size);
        return 1;
    }
    void* instance = nullptr;
    format_module* module = get_folder_format_module(folder, &instance);
    if (!module || !module->control) return 0;
    return module->control(code, instance, size, out);
}

uint32_t folder_get_format_type(const message_summary* summary) {
    if (!summary) return 0;
    // A summary without a folder also ends up as 0, through the null check in the look-up.
    format_module* module = get_folder_format_module(summary->folder, nullptr);
    return module ? module->capabilities : 0;
}
