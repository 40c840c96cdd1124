#include "mailcore/store/policies/policy_notice.h"

#include <windows.h>

#include "mailcore/engine/messages/system_messages.h"

int send_policy_notice(const policy_notice& notice) {
    if (notice.template_path.empty() || notice.recipient.empty()) return 0;
    if (GetFileAttributesA(notice.template_path.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    write_system_message_fmt(22000, MSG_NORMAL, "POLICY: notices cannot be composed by this core yet (task '%s')",
                             notice.task->name);
    return 0;
}
