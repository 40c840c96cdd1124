/*
 * Passes state changes, state queries and commands to loaded modules, looking up the DLL's entry
 * at the moment of the call. Calls into modules run guarded, with the result preset to an error
 * value that survives when the call fails. State goes to one module by name or, with "*", to all
 * loaded ones and, when setting, to the core as well. Commands go to a module, the core or a
 * daemon, whichever matches the name first.
 */
#include <cstring>

#include "mailcore/engine/daemons/daemon_guard.h"
#include "mailcore/engine/daemons/daemons.h"
#include "mailcore/engine/modules/module_internal.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "mailcore/engine/poll/core_poll.h"
#include "common/text/case_fold.h"

namespace {

constexpr int32_t kStateOffline = 1;
constexpr int32_t kStatePause = 2;
constexpr int32_t kWordOffline = 1;
constexpr int32_t kWordOnline = 2;
constexpr int32_t kWordPause = 1024;

int32_t call_state(const module_record* record, module_state_entry entry, int32_t set_flag, int32_t state) {
    int32_t answer = -2;
    call_module_guarded(record, "_mpmi_state", [&] {
        answer = entry(static_cast<int16_t>(set_flag), static_cast<int16_t>(state));
    });
    return answer;
}

int32_t call_state2(const module_record* record, module_state2_entry entry, int32_t set_flag, int32_t bits,
                    intptr_t extra) {
    int32_t answer = -2;
    call_module_guarded(record, "_mpmi_state2", [&] { answer = entry(set_flag, bits, extra); });
    return answer;
}

template <typename T>
T entry_of(const module_record* record, const char* name) {
    // The step through void* avoids compiler warnings about casts between unrelated function
    // types; a null entry stays null.
    return reinterpret_cast<T>(reinterpret_cast<void*>(module_entry(record, name)));
}

}  // namespace

int32_t SERVICE_CALL set_module_state(const char* module_name, int32_t set_flag, int32_t state_bits) {
    module_record* record = find_protocol_module(module_name);
    if (!record) return -1;
    auto state = entry_of<module_state_entry>(record, "_mpmi_state");
    if (!state) return -2;
    // A query sends 0. When setting, state_bits 0 gives 2, 1 gives 1, and 3 (offline and pause)
    // gives 1 + 1024 = 1025.
    int32_t word = 0;
    if (set_flag) {
        word = (state_bits & kStateOffline) ? kWordOffline : kWordOnline;
        if (state_bits & kStatePause) word += kWordPause;
    }
    int32_t answer = call_state(record, state, set_flag, word);
    if (answer < 0) return answer;
    // An answer of 0x10001 comes back as 1 + 4 = 5. The pause value 2 is never part of the result.
    return ((answer & 0x1) ? kStateOffline : 0) | ((answer & 0x10000) ? 4 : 0);
}

int32_t send_module_state(const char* module_name, int32_t set_flag, int32_t state_bits, intptr_t extra) {
    if (!module_name) return -1;
    if (std::strcmp(module_name, "*") != 0) {
        module_record* record = find_protocol_module(module_name);
        if (!record) return -1;
        // _mpmi_state2 is tried first because it can carry extra and all 32 bits of the state;
        // _mpmi_state gets the state cut to 16 bits, and a nonzero extra is refused with -2.
        if (auto state2 = entry_of<module_state2_entry>(record, "_mpmi_state2"))
            return call_state2(record, state2, set_flag, state_bits, extra);
        auto state = entry_of<module_state_entry>(record, "_mpmi_state");
        if (!state || extra != 0) return -2;
        return call_state(record, state, set_flag, state_bits);
    }
    // The modules' own answers are dropped: the result is 1 even when none took the state, and
    // extra does not reach modules that have only _mpmi_state.
    for (list_node* n = protocol_module_list()->first; n; n = n->next) {
        module_record* record = module_record_of(n);
        if (!record->instance) continue;
        if (auto state2 = entry_of<module_state2_entry>(record, "_mpmi_state2")) {
            call_state2(record, state2, set_flag, state_bits, extra);
        } else if (auto state = entry_of<module_state_entry>(record, "_mpmi_state")) {
            call_state(record, state, set_flag, state_bits);
        }
    }
    if (set_flag) core_command_handler(1026, static_cast<uint32_t>(state_bits), reinterpret_cast<void*>(extra));
    return 1;
}

void set_modules_offline(int offline) {
    for (list_node* n = protocol_module_list()->first; n; n = n->next) {
        module_record* record = module_record_of(n);
        if (!record->instance) continue;
        int32_t now = set_module_state(record->name, 0, 0);
        // A negative answer means the state could not be read, so there is nothing to base a
        // change on.
        if (now < 0) continue;
        set_module_state(record->name, 1, offline ? (now | kStateOffline) : (now & ~kStateOffline));
    }
}

module_command_entry find_module_command_entry(const char* name) {
    // An unknown name gives a null record, which module_entry answers with null.
    return entry_of<module_command_entry>(find_protocol_module(name), "_mpmi_command");
}

int32_t send_module_command(const char* name, int32_t command, int32_t flags, void* argument) {
    if (!name) return -1;
    // Loaded modules come first, so one named CORE would hide the core itself.
    if (module_record* record = find_protocol_module(name)) {
        auto entry = entry_of<module_command_entry>(record, "_mpmi_command");
        if (!entry) return -1;
        int32_t result = -1;
        call_module_guarded(record, "_mpmi_command", [&] { result = entry(command, flags, argument); });
        return result;
    }
    if (compare_text_nocase(name, "CORE") == 0)
        return core_command_handler(command, static_cast<uint32_t>(flags), argument);
    daemon_command_entry entry = find_daemon_command_entry(name);
    if (!entry) return -1;
    // A failed daemon call gives -1, just as an unknown name does, and unlike a failed module call
    // writes no log line here.
    int32_t result = -1;
    char what[64];
    if (!run_guarded([&] { result = entry(command, flags, argument); }, what, sizeof what)) return -1;
    return result;
}
