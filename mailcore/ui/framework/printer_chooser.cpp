/*
 * Lets the user pick a printer from a combo box, with the empty text standing for the default
 * printer on the caller's side. choose_printer parks the caller's buffer in g_chooser, because the
 * dialog callback has no parameter for it, and clears the slot when the dialog ends. The callback
 * fills the box at the start and writes to the buffer only on OK, so a cancelled dialog leaves it
 * as it was.
 */
#include "mailcore/ui/framework/printer_chooser.h"

#include <windows.h>
#include <winspool.h>

#include "mailcore/ui/framework/callback_dialog.h"
#include "mailcore/ui/framework/framework_res.h"

namespace {

constexpr char kDefaultPrinter[] = "[Default printer]";

struct chooser_slot {
    char* buffer = nullptr;
    int size = 0;
} g_chooser;

int printer_chooser_callback(HWND dialog, int event, int) {
    HWND box = GetDlgItem(dialog, STOCK_FIELD);
    if (event == DE_INIT) {
        for (const std::string& name : list_printer_names()) {
            SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kDefaultPrinter));
        // Selected first as a fallback: it stays when the wanted printer is no longer in the list.
        SendMessageA(box, CB_SETCURSEL, 0, 0);
        const char* wanted = g_chooser.buffer[0] ? g_chooser.buffer : kDefaultPrinter;
        LRESULT at = SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wanted));
        if (at != CB_ERR) SendMessageA(box, CB_SETCURSEL, at, 0);
    } else if (event == DE_OK) {
        if (g_chooser.size >= 2) {
            GetWindowTextA(box, g_chooser.buffer, g_chooser.size - 1);
            // Turns the label back into the empty text, the reverse of the choice made for wanted
            // at the start.
            if (lstrcmpiA(g_chooser.buffer, kDefaultPrinter) == 0) g_chooser.buffer[0] = 0;
        }
    }
    return 0;
}

}  // namespace

std::vector<std::string> list_printer_names() {
    std::vector<std::string> names;
    const DWORD kinds = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0, count = 0;
    // This call has no buffer and only reports the bytes needed; 0 means there is nothing to list.
    EnumPrintersA(kinds, nullptr, 5, nullptr, 0, &needed, &count);
    if (needed == 0) return names;
    // Asked for the size first: the list is never cut at a fixed buffer.
    std::vector<BYTE> block(needed);
    if (!EnumPrintersA(kinds, nullptr, 5, block.data(), needed, &needed, &count)) return names;
    // The records point to strings inside block, so the names are copied out before it goes.
    const auto* printers = reinterpret_cast<const PRINTER_INFO_5A*>(block.data());
    for (DWORD i = 0; i < count; ++i) {
        if (printers[i].pPrinterName) names.emplace_back(printers[i].pPrinterName);
    }
    return names;
}

int choose_printer(char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    g_chooser = chooser_slot{buffer, size};
    int result = static_cast<int>(run_callback_dialog("SELPRN", printer_chooser_callback));
    g_chooser = chooser_slot{};
    return result;
}
