// -CHECK: holds each folder's index against its master file and looks for
// duplicate message ids, without changing anything.
#pragma once

// Code 0 to 9 (9: the only fault is duplicate ids); the result text of the
// code, with the count of duplicates for 9, into text when not null (at
// least 128 bytes). A path without an extension gets ".ZFM".
int check_folder(const char* path, char* text);

// The -CHECK driver: the code of the last folder checked, 1 when nothing
// matched. Stops at the first folder with a fault.
int check_folders(const char* pattern, char* text);
