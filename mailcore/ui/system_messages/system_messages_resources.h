// Ids of the System Messages window.
#pragma once

#define IDC_LOG_COLUMNS 79
#define IDC_LOG_FRAME 15
#define IDC_LOG_HEADER 150
#define IDC_LOG_LIST 100
#define IDS_SYSTEM_MESSAGES_TITLE 901
