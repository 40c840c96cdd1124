// Ids of the editor's find and replace dialog.
#pragma once

#define IDC_SEARCH_FIND 101
#define IDC_SEARCH_REPLACE 102
#define IDC_SEARCH_NEXT 103
#define IDC_SEARCH_REPLACE_ONE 104
#define IDC_SEARCH_REPLACE_ALL 105
#define IDC_SEARCH_REPLACE_LABEL 106
#define IDC_SEARCH_CASE 107
#define IDS_SEARCH_NOT_FOUND 8100
