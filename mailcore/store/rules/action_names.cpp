/*
 * Translates between action numbers and their three texts: the rule file keyword and the two
 * display names. One table serves both directions, with the action number as row index, so going
 * from number to text is a checked lookup and from keyword to number a search. The returned
 * pointers refer to string literals and need no freeing.
 */
#include "mailcore/store/rules/filter_rule.h"

#include "common/text/case_fold.h"

namespace {

struct action_names {
    const char* keyword;
    const char* long_name;
    const char* short_name;
};

// Rows must stay in the order of filter_action, since nothing else ties a row to its number. A new
// action needs its row at the same position; a row left out at the end would compile and leave
// null texts, while one too many would not compile.
constexpr action_names kActions[ACTION_COUNT] = {
    {"Copy", "Copy message to another user", "Copy to another user"},
    {"Move", "Move message to another user", "Move to another user"},
    {"Delete", "Delete message", "Delete message"},
    {"Forward", "Forward message", "Forward message"},
    {"Extract", "Extract message to file", "Extract to file"},
    {"Append", "Append message to file", "Append to file"},
    {"Print", "Print message", "Print message"},
    {"SendTextFile", "Send a text file to originator", "Send text file"},
    {"SendBinaryFile", "Send a binary file to originator", "Send binary file"},
    {"AddToList", "Add originator to mailing list", "Add to mailing list"},
    {"RemoveFromList", "Remove originator from mailing list", "Remove from list"},
    {"Run", "Run a program", "Run a program"},
    {"Highlight", "Highlight the message", "Highlight"},
    {"Expire", "Expire the message", "Expire"},
    {"Exit", "Exit from rule processing", "Exit processing"},
    {"PlaySound", "Play a sound", "Play a sound"},
    {"Call", "Call a label", "Call a label"},
    {"Goto", "Goto a label", "Goto a label"},
    {"Return", "Return from a call", "Return from call"},
    {"SkipNext", "Skip the next rule", "Skip next rule"},
    {"Dialog", "Log a console message", "Log console message"},
    {"LogicalAnd", "Logical AND operator", "Logical AND operator"},
    {"SendTemplate", "Send a reply using a template", "Reply using a template"},
    {"RunDaemon", "Invoke a Daemon", "Invoke a Daemon"},
    {"Broadcast", "Send a broadcast message", "Broadcast message"},
    {"SendMessage", "Send a mail message", "Send mail message"},
    {"WaitFile", "Wait until a file exists", "Wait for file"},
    {"AddHeader", "Add a header to the message", "Add header"},
    {"SaveAttmt", "Save attachment to file", "Save attachment"},
    {"DeleteAttmt", "Delete attachment from message", "Delete attachment"},
    {"InsertText", "Insert a text fragment (disclaimer)", "Insert text fragment"},
};

// ACTION_COUNT itself is rejected, as it is one past the last row.
bool known(int action) { return action >= 0 && action < ACTION_COUNT; }

}  // namespace

const char* action_keyword(int action) { return known(action) ? kActions[action].keyword : nullptr; }
const char* action_long_name(int action) { return known(action) ? kActions[action].long_name : nullptr; }
const char* action_short_name(int action) { return known(action) ? kActions[action].short_name : nullptr; }

// Neither display name is searched. "MOVE" gives 1, the value of ACT_MOVE. A null text is not
// checked for here.
int find_action_keyword(const char* text) {
    for (int i = 0; i < ACTION_COUNT; ++i) {
        if (compare_text_nocase(text, kActions[i].keyword) == 0) return i;
    }
    return -1;
}
