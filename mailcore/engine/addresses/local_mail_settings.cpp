/*
 * Holds the one process-wide copy of the settings; a reference handed out earlier sees whatever is
 * stored later.
 */
#include "mailcore/engine/addresses/local_mail_settings.h"

namespace {
local_mail_settings& stored() {
    static local_mail_settings settings;
    return settings;
}
}  // namespace

void set_local_mail_settings(const local_mail_settings& settings) { stored() = settings; }

const local_mail_settings& local_mail_config() { return stored(); }
