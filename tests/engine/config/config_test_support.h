// Shared by the configuration tests: a base directory holding a TOLVANE.INI,
// the core console captured, and the settings written out as text.
#pragma once

#include <string>

#include "tests/support/test_support.h"

// The settings record as "KEY=value" lines, one per keyword of [General],
// [Tolvane] and [Statistics] in table order, then the list entries.
std::string dump_core_config();

class ConfigDirectory {
public:
    // A scratch base directory, the console captured, TOLVANE.DAT open.
    ConfigDirectory();
    ~ConfigDirectory();

    std::string ini_path() const { return dir_.file("TOLVANE.INI"); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // Copies a fixture in as TOLVANE.INI.
    void use_fixture(const std::string& name) const;
    // Everything printed on the core console since the last call.
    std::string take_console();

private:
    testsupport::ScratchDir dir_;
};
