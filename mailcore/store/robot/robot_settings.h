// The mail robot's settings: the [Quillon] section of TOLVANE.INI, read while
// the core loads its configuration and kept for the life of the process, and
// the administrator password file it names.
#pragma once

#include <cstdio>
#include <string>

struct resource_string_list;

struct robot_settings {
    std::string name;             // QUILLON: the robot's local address name
    std::string help_file;        // HELPFILE
    std::string lookup_file;      // LOOKUPFILE
    std::string log_file;         // LOGFILE, may hold ~D ~M ~W ~Y
    std::string send_dir;         // SEND_DIR
    bool no_list = false;         // NOLIST: Y
    std::string notify_dir;       // NOTIFY
    bool local_only = false;      // LOCAL_ONLY: Y
    std::string admin_passwords;  // ADMIN_PASSWORDS
};

// The settings in force; empty until read.
const robot_settings& robot_config();
// Replaces the settings and hands the robot's name to address resolution
// (the start-up and the tests).
void set_robot_settings(const robot_settings& settings);

// Reads the section from the open TOLVANE.INI (a missing section leaves
// every setting empty) without starting anything.
robot_settings parse_robot_settings(FILE* ini);
// The configuration hook: parse_robot_settings, then the robot thread starts
// (also when the section is missing).
void read_robot_settings(FILE* ini);
// The section's lines (header not included) in the line formats of the
// resource string list, one per key, in the order of robot_settings. A
// format list that does not fit writes nothing of its own: the caller then
// keeps the section as it stands.
void write_robot_settings(FILE* out, const resource_string_list* formats);

// 1 when a non-empty text equals (ignoring case) a password of the
// ADMIN_PASSWORDS file: one a line, "#" lines and empty lines skipped, ";"
// starting a comment, lines up to 254 characters. 0 without the file.
int is_admin_password(const char* text);
