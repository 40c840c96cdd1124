// The product image on the dialog's first page: drawn by the daemon itself
// (no picture file to ship), it opens the product's web page when clicked.
#pragma once

#include <windows.h>

namespace skorvel {

void DrawProductImage(const DRAWITEMSTRUCT& item);
// The product's web page in the default browser.
void OpenProductPage(HWND owner);

}  // namespace skorvel
