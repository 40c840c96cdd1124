/*
 * Hands values of the current configuration to the units that work from them: message limits,
 * queue timing and retries, scratch directory and keyset password. The queue also gets its message
 * writer here.
 */
#include "mailcore/engine/config/config_loader.h"
#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/files/temp_names.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/network/tls_binding.h"
#include "mailcore/engine/queue/queue_messages.h"
#include "mailcore/engine/queue/queue_settings.h"

namespace {

// Turns the queue's plain int source and level into the enum types that write_system_message
// takes.
void queue_to_system_messages(int source, int level, const char* text) {
    write_system_message(static_cast<source_id>(source), static_cast<message_level>(level), text);
}

}  // namespace

void apply_core_config() {
    const core_config& config = current_core_config();
    set_system_message_limits(config.loglevel, config.logmax);
    queue_configure(config.mailqueue, config.retryperiod, config.maxretries, config.retry_mode);
    set_queue_message_writer(queue_to_system_messages);
    set_scratch_directory(config.scratch);
    set_keyset_password(config.keyset_password);
}
