// Parts of the start-up that belong to other units and join the configuration
// through these hooks: the mail robot's section of TOLVANE.INI, the daemons of
// DAEMON.INI, the directory-service module and the mailbox cache. A hook left
// null is skipped, so the configuration loads and saves before those units
// exist.
#pragma once

#include <cstdint>
#include <cstdio>

struct resource_string_list;

struct core_config_hooks {
    // Reads the robot's section from the open TOLVANE.INI and starts the robot.
    void (*read_robot_settings)(FILE* ini);
    // Writes the robot's section (header not included) with the line formats
    // of its resource string list. While null, a [Quillon] section is kept as
    // it stands in the file.
    void (*write_robot_settings)(FILE* out, const resource_string_list* formats);
    // mailbox_cache_setting (mode, value in/out) -> previous enable flag.
    int (*mailbox_cache_setting)(int mode, int32_t* value);
    // Loads the daemons of DAEMON.INI.
    void (*load_daemons)();
    // Loads the directory-service module.
    void (*load_directory_module)();
};

// Replaces every hook (null members: none).
void set_core_config_hooks(const core_config_hooks& hooks);
const core_config_hooks& current_core_config_hooks();
