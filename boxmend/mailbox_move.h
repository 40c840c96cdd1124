// -MOVE and -WAIT: moving a whole mailbox directory, and waiting until the
// mail server has let go of one.
#pragma once

// Copies every plain file of the source directory into the destination
// (created with its missing parents), except ZEPHML.INI, HOMEBOX.ZF and the
// new-mail files (*.CNM), then deletes the sources. A file the destination
// already has is never overwritten: the move is refused before anything is
// copied. A failed copy takes back the copies made so far and leaves the
// source whole. 1 moved, -1 failed (a level-2 message says why).
int move_mailbox(const char* source, const char* destination);

// Polls every 250 ms until no MAILBOX*.LCK is left in the directory. 1 when
// free, 0 once eleven seconds have passed with a lock file.
int wait_for_mailbox_locks(const char* directory);
