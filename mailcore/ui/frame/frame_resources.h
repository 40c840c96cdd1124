// Ids of the frame's menu, accelerators, status bar, boxes and strings. The
// command numbers are those the frame's menu has always had: modules, help
// texts and tests address them by number.
#pragma once

// Commands of menu "Q32FRAME".
#define CMD_UNLOCK_PROMPT 5
#define CMD_SPECIFIC_HELP 10
#define CMD_HELP_ON_HELP 11
#define CMD_HELP_CONTENTS 12
#define CMD_PRINT 107
#define CMD_PRINTER_SETUP 108
#define CMD_EXIT 111
#define CMD_UNDO 131
#define CMD_CUT 132
#define CMD_COPY 133
#define CMD_PASTE 134
#define CMD_CLEAR 135
#define CMD_SELECT_ALL 136
#define CMD_CORE_CONFIGURATION 150
#define CMD_MAILING_LISTS 151
#define CMD_FAILURE_TEMPLATE 152
#define CMD_CONFIRMATION_TEMPLATE 153
#define CMD_LOOKUP_TEMPLATE 154
#define CMD_ROBOT_HELP_FILE 155
#define CMD_ROBOT_SETTINGS 156
#define CMD_GATEWAY 157
#define CMD_LOCAL_USERS 158
#define CMD_NETWORK_SUPPORT 160
#define CMD_ALIASES 161
#define CMD_PROTOCOL_MODULES 162
#define CMD_HELP_CONTEXT_1 165
#define CMD_CONTENT_CONTROL 166
#define CMD_ABOUT 201
#define CMD_SEND_MESSAGE 220
#define CMD_LOCK_CONSOLE 221
#define CMD_STATISTICS 222
#define CMD_NEW_RULE_SET 230
#define CMD_EDIT_RULE_SET 231
#define CMD_TECHNICAL_SUPPORT 235
#define CMD_ALERTS 245
#define CMD_GLOBAL_RULES 250
#define CMD_OUTGOING_RULES 252
#define CMD_SYSTEM_MESSAGES 260
#define CMD_GO_OFFLINE 320
#define CMD_GO_ONLINE 321
#define CMD_COMMUNITY_SITE 330
#define CMD_HOME_PAGE 331
#define CMD_TEST_MESSAGES 335
#define CMD_SAVE_LOCK_POSITIONS 499
#define CMD_TILE 500
#define CMD_CASCADE 501
#define CMD_ARRANGE_ICONS 502
#define CMD_FIRST_MDI_CHILD 503

// The status bar "STATBARL".
#define IDC_STATUS_SEPARATOR 31
#define IDC_STATUS_CLOCK 210

// "ABOUT" and "INFO".
#define IDC_ABOUT_VERSION 501
#define IDC_ABOUT_INFORMATION 505
#define IDC_ABOUT_OK 506
#define IDC_INFO_TEXT 101
#define IDC_INFO_COPY 103

// "SPLASH4", the start-up box.
#define IDC_SPLASH_VERSION 501

// "PWD", the console lock.
#define IDC_PWD_PASSWORD 101
#define IDC_PWD_AGAIN_LABEL 120
#define IDC_PWD_AGAIN 121
#define IDC_PWD_SAVE 122

// "MESSAGE", send a mail message.
#define IDC_MSG_FROM 101
#define IDC_MSG_TO 102
#define IDC_MSG_SUBJECT 103
#define IDC_MSG_URGENT 104
#define IDC_MSG_CONFIRM_DELIVERY 105
#define IDC_MSG_CONFIRM_READING 106
#define IDC_MSG_BODY 107
#define IDC_MSG_CUT 120
#define IDC_MSG_COPY 121
#define IDC_MSG_PASTE 122
#define IDC_HELP_BUTTON 25

// Strings of the program's string table.
#define IDS_ENTER_OFFLINE 2
#define IDS_LEAVE_OFFLINE 3
#define IDS_MODULE_WINDOW_TITLE 6
