// The part of a row that one column of the header above the list covers.
#include "mailcore/ui/controls/headctrl.h"
#include "mailcore/ui/controls/listselect.h"

void listselect_column_rect(HWND header, int column, const RECT* item, RECT* out) {
    *out = *item;
    int place[2] = {0, 0};  // left edge, width
    if (!SendMessageA(header, HDR_GET_COLUMN, column, reinterpret_cast<LPARAM>(place))) return;
    out->left = place[0] + 1;
    out->right = place[0] + place[1] - 5;
    if (out->right > item->right) out->right = item->right;
}
