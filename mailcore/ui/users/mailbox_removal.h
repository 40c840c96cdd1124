// Removing a deleted user's mailbox: only the plain files of that user's own
// directory, and only when the directory lies inside the mailbox root (a
// user name, a template or a link can never make it reach anything else).
#pragma once

// 1 when the directory held only files (all deleted) and is gone; 0 when it
// is not strictly inside root or could not be removed. Subdirectories and
// what they hold are left, and the directory with them.
int remove_user_mailbox(const char* directory, const char* root);
