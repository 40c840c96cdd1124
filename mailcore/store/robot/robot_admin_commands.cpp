// The robot's administrator commands, each allowed only after a PASSWORD
// command with a password of the ADMIN_PASSWORDS file: KILLFILE ADD hands an
// address to the SMTP module's kill list, RELOAD USERS reloads the built-in
// user list.
#include <cstdio>
#include <string>

#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/modules/protocol_modules.h"
#include "common/text/case_fold.h"
#include "mailcore/engine/users/builtin_users.h"
#include "mailcore/store/robot/robot_run.h"
#include "mailcore/store/robot/robot_settings.h"

namespace {

constexpr int32_t kKillfileAdd = 1;

// Cuts at the first blank or tab: "ADD x y" gives "ADD" and "x y". Without a separator the whole
// text is the first part and the rest is empty; a leading blank would make the first part empty.
void split_argument(const std::string& argument, std::string* first, std::string* rest) {
    size_t end = argument.find_first_of(" \t");
    *first = argument.substr(0, end);
    size_t start = end == std::string::npos ? std::string::npos : argument.find_first_not_of(" \t", end);
    *rest = start == std::string::npos ? "" : argument.substr(start);
}

// The text goes through "%s", so a percent sign in it is printed as it stands. In a quiet run
// nothing is written.
void report(robot_run& run, const char* text) {
    if (!run.quiet) robot_report_printf(run, REPORT_PROCESSED, "%s", text);
}

// The failure is recorded even in a quiet run; quiet drops just the explanation. The refusal is
// fully reported here, so a caller has nothing left to do but return.
bool admin_allowed(robot_run& run, const char* command) {
    if (is_admin_password(run.password.c_str())) return true;
    robot_fail(run, "Administrator password required for this operation.");
    if (!run.quiet)
        robot_report_printf(run, REPORT_PROCESSED,
                            "* Your %s command could not be processed because it requires\n"
                            "  an administrator password. Please issue a PASSWORD command with\n"
                            "  a valid administrator password before issuing %s.\n\n",
                            command, command);
    return false;
}

}  // namespace

// The password is tested before the argument is looked at, so a sender without one learns nothing
// about which subcommands exist.
void robot_killfile(robot_run& run) {
    if (!admin_allowed(run, "KILLFILE")) return;
    std::string sub, address;
    split_argument(run.argument, &sub, &address);
    if (compare_text_nocase(sub.c_str(), "ADD") != 0) {
        robot_fail(run, "Invalid KILLFILE subcommand.");
        if (!run.quiet) robot_report_printf(run, REPORT_PROCESSED, "* Your KILLFILE subcommand, '%.25s' was not valid.\n\n", sub.c_str());
        return;
    }
    // "ADD" alone, or followed by blanks, leaves the address empty and is refused here rather than
    // passed to the module.
    if (address.empty()) {
        robot_fail(run, "No address for KILLFILE ADD.");
        report(run, "* Your KILLFILE ADD command could not be processed because\n"
                    "  you did not supply an address to add to the killfile.\n\n");
        return;
    }
    // The module call is given a writable buffer, so it gets a copy and the reports below still
    // print the address as it was typed.
    std::string argument = address;
    // A return of 1 is the one value taken as success; any other ends in the general failure text.
    if (send_module_command("TolvaneS", kKillfileAdd, 0, argument.data()) == 1) {
        run.result = 0;
        if (!run.quiet)
            robot_report_printf(run, REPORT_PROCESSED, "* The address '%.30s' has been added to the TolvaneS killfile.\n\n",
                                address.c_str());
        return;
    }
    robot_fail(run, "KILLFILE ADD failed.");
    report(run, "* Your KILLFILE ADD command failed. This usually means that the\n"
                "  killfile facility in TolvaneS has not been turned on, but may\n"
                "  also indicate a system or disk problem of some kind.\n\n");
}

void robot_reload(robot_run& run) {
    if (!admin_allowed(run, "RELOAD")) return;
    // The whole argument is compared, not its first word, so "USERS now" is refused as an invalid
    // subcommand.
    if (compare_text_nocase(run.argument.c_str(), "USERS") != 0) {
        robot_fail(run, "Invalid RELOAD subcommand.");
        if (!run.quiet) robot_report_printf(run, REPORT_PROCESSED, "* Your RELOAD subcommand, '%s', was not valid.\n\n", run.argument.c_str());
        return;
    }
    // The built-in user list is reloaded in standalone mode alone; in networked mode the command
    // ends before the list is touched.
    if (!directory_standalone()) {
        robot_fail(run, "RELOAD USERS is not valid in networked mode.");
        report(run, "* Your RELOAD USERS command could not be processed because Tolvane\n"
                    "  is running in Networked mode, where that is not a valid operation.\n\n");
        return;
    }
    // This failure is recorded through robot_fail without a text of its own in the processed
    // report, unlike the refusals above.
    if (!reload_builtin_users()) {
        robot_fail(run, "Reloading the user list failed.");
        return;
    }
    run.result = 0;
    report(run, "* Your RELOAD USERS command has been processed successfully.\n\n");
}
