// Filtering rules: the record one rule file line becomes, and the names of
// its actions. A rule list is a list_header of filter_rule elements in file
// order that always ends with one end-of-list record (RULE_END), which the
// engine's Exit jumps to.
#pragma once

#include <cstdint>

#include "common/record_layout.h"

enum filter_rule_kind : uint16_t {
    RULE_HEADER = 0,
    RULE_EXPRESSION = 1,
    RULE_DATE = 2,
    RULE_AGE = 3,
    RULE_LABEL = 4,
    RULE_COMMENT = 5,
    RULE_ALWAYS = 6,
    RULE_LIST_SCAN = 7,
    RULE_ATTRIBUTE = 8,
    RULE_COLOUR = 9,
    RULE_SIZE = 10,
    RULE_ATTACHMENT = 11,
    RULE_END = 255,
};

enum filter_rule_flags : uint16_t { RULE_NOT = 1, RULE_DISABLED = 2 };

// Header masks: which fields a header rule looks at.
enum header_rule_mask : uint32_t {
    HDR_FROM = 1,
    HDR_CC = 2,
    HDR_TO = 4,
    HDR_SUBJECT = 8,
    HDR_REPLY_TO = 16,
    HDR_SENDER = 32,
    HDR_EXACT = 0x10000,  // "is" instead of "contains"
};

enum expression_scope : uint32_t { SCOPE_HEADERS = 0x100, SCOPE_BODY = 0x200, SCOPE_BOTH = 0x300 };

// Attachment modes: the low two bits say which part of the file name is
// tested; ATT_LIST and ATT_PATTERN how the pattern is read.
enum attachment_mode : uint32_t {
    ATT_NAME_PART = 1,
    ATT_EXTENSION = 2,
    ATT_FULL_NAME = 3,
    ATT_LIST = 4,
    ATT_PATTERN = 8,
};

enum filter_action : uint16_t {
    ACT_COPY = 0,
    ACT_MOVE,
    ACT_DELETE,
    ACT_FORWARD,
    ACT_EXTRACT,
    ACT_APPEND,
    ACT_PRINT,
    ACT_SEND_TEXT_FILE,
    ACT_SEND_BINARY_FILE,
    ACT_ADD_TO_LIST,
    ACT_REMOVE_FROM_LIST,
    ACT_RUN,
    ACT_HIGHLIGHT,
    ACT_EXPIRE,
    ACT_EXIT,
    ACT_PLAY_SOUND,
    ACT_CALL,
    ACT_GOTO,
    ACT_RETURN,
    ACT_SKIP_NEXT,
    ACT_DIALOG,
    ACT_LOGICAL_AND,
    ACT_SEND_TEMPLATE,
    ACT_RUN_DAEMON,
    ACT_BROADCAST,
    ACT_SEND_MESSAGE,
    ACT_WAIT_FILE,
    ACT_ADD_HEADER,
    ACT_SAVE_ATTACHMENT,
    ACT_DELETE_ATTACHMENT,
    ACT_INSERT_TEXT,
    ACTION_COUNT,
};

constexpr int kRuleTextSize = 80;
constexpr int kRuleParameterSize = 80;
constexpr int kAttachmentPatternSize = 60;
constexpr int kAttachmentSlots = 10;

#pragma pack(push, 1)
// year - 1900, month, day, hour, minute, second
struct rule_date {
    uint8_t year, month, day, hour, minute, second;
};

union rule_condition {
    struct {
        uint32_t mask;
        char text[kRuleTextSize];
    } header;
    struct {
        uint32_t scope;
        char pattern[kRuleTextSize];
    } expression;
    struct {
        uint16_t absolute;
        union {
            rule_date dates[2];  // earlier first
            struct {
                int32_t larger, smaller;
            } relative;
        };
    } date;
    struct {
        uint16_t absolute;
        union {
            int32_t number;
            rule_date date;
        };
    } age;
    char text[kRuleTextSize];  // label, comment, list scan
    int32_t value;             // attribute, colour
    struct {
        int32_t comparison;  // -1 smaller than, 0 equal to, 1 larger than
        int32_t bytes;
    } size;
    struct {
        uint32_t mode;
        uint16_t sequences[kAttachmentSlots];  // parts that matched in this run
        char pattern[kAttachmentPatternSize];
    } attachment;
    uint8_t raw[84];
};

struct filter_rule {
    uint16_t kind;
    uint16_t flags;
    uint16_t matched;  // run time: the condition held in the current run
    uint16_t fired;    // run time: times the rule fired since loading
    rule_condition condition;
    uint16_t action;
    char parameter[kRuleParameterSize];
};
#pragma pack(pop)
ASSERT_RECORD_SIZE(rule_condition, 84);
ASSERT_RECORD_SIZE(filter_rule, 174);
ASSERT_RECORD_OFFSET(filter_rule, action, 92);

// The keyword a rule file writes ("Copy"), the long name the editor's action
// list shows and the short name of the rule list; null past the last action.
const char* action_keyword(int action);
const char* action_long_name(int action);
const char* action_short_name(int action);
// The action whose keyword is the text (ignoring case), or -1.
int find_action_keyword(const char* text);
