// The settings that address classification, the user database and local
// delivery read: file paths, names, option bits and the [Domains] and
// [Groups] lists. Start-up (and the tests) store them once before any worker
// runs; afterwards they are only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct list_header;

// A [Domains] entry: key "" (the file gave "*"), a host name, "DAEMON:" and
// a DLL, or "DM=" with host "/" user (or a bare user) for a domain mailbox.
struct local_domain {
    std::string key;
    std::string domain;
};

// A [Groups] entry; host empty when the line gave none.
struct local_group {
    std::string name;
    std::string host;
    std::string path;
};

enum autoaddress_bits : uint32_t {
    AUTOADDRESS_DOTTED = 0x01,    // full name words joined by "."
    AUTOADDRESS_INITIALS = 0x02,  // initials, then the last word
    AUTOADDRESS_UNDERSCORE = 0x04,
    AUTOADDRESS_SUBADDRESS = 0x80,  // "name+tag" reaches name
};

struct local_mail_settings {
    std::string myname;        // MYNAME
    std::string newmail_path;  // NEWMAIL_PATH, the mailbox template
    std::string alias_file;    // ALIASFILE
    std::string synonym_file;  // SYNFILE
    std::string list_file;     // LISTFILE
    std::string postmaster;    // POSTMASTER
    std::string robot_name;    // the mail robot's mailbox name
    std::string nb_name;       // NB_NAME
    bool noticeboards = false;  // NOTICEBOARDS set
    uint32_t autoaddress = 0;
    bool alt_forward = false;
    bool broadcast = true;
    bool receipts = true;
    bool change_owner = false;
    int32_t maxhops = 30;
    std::vector<local_domain> domains;
    std::vector<local_group> groups;
    // The configuration's own lists, handed to a directory-service module at
    // its initialisation; null until the configuration provides them.
    const list_header* domain_list = nullptr;
    const list_header* group_list = nullptr;
};

void set_local_mail_settings(const local_mail_settings& settings);
const local_mail_settings& local_mail_config();
