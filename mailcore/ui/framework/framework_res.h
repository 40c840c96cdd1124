// Control ids of the stock dialogs (framework.rc): shared by the templates
// and the code that fills them.
#pragma once

#define STOCK_FIELD 101       // the edit or combo box of every stock dialog
#define EDITOR_CUT 102
#define EDITOR_COPY 103
#define EDITOR_PASTE 104
#define STOCK_HELP 25
