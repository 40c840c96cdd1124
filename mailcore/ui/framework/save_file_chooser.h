// Asking for the name of a file to save.
#pragma once

// 1 when the user confirmed a name (written into the buffer), else 0.
int choose_save_file(char* path, int size, const char* title);
