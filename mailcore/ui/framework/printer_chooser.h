// Choosing a printer by name.
#pragma once

#include <string>
#include <vector>

// Runs "SELPRN": the local and connected printers and "[Default printer]".
// After OK the buffer holds the chosen name (at most size - 2 characters),
// or the empty text for the default printer. The dialog's end value.
int choose_printer(char* buffer, int size);

// The names of the local and connected printers, however many there are.
std::vector<std::string> list_printer_names();
