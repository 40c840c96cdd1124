// The four entries of skorvel.dll that the core calls. Each keeps every
// failure inside: the core gets 0 ("leave the job to me") rather than an
// exception it cannot carry.
#include <windows.h>

#include <string>

#include "antispam/config/config_dialog.h"
#include "antispam/daemon/connection_pool.h"
#include "antispam/daemon/core_interface.h"
#include "antispam/daemon/job_flow.h"
#include "antispam/daemon/module_version.h"
#include "antispam/daemon/plugin_cache.h"
#include "antispam/daemon/training_batch.h"
#include "antispam/report/banner.h"
#include "antispam/report/spam_statistics.h"
#include "sdk/tolvane_module.h"

namespace {

HMODULE this_module() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&this_module), &module);
    return module;
}

}  // namespace

extern "C" {

int16_t SERVICE_CALL skorvel_startup(const services_table* table, uint32_t*, daemon_record*, const char*) {
    try {
        skorvel::SetBanner("Skorvel " + skorvel::ModuleFileVersion(this_module()));
        skorvel::StartTrainingBatches();
        if (table && table->write_system_message)
            table->write_system_message(0, 5, (skorvel::Banner() + " started").c_str());
    } catch (...) {
    }
    return 1;
}

int16_t SERVICE_CALL skorvel_daemon(job_record* job, const services_table* table, const char*, const char* parameter) {
    try {
        return skorvel::RunDaemonJob(job, table, parameter);
    } catch (...) {
        return skorvel::kLeaveJob;
    }
}

// The open training batch is committed, and the connections and plug-ins
// kept between jobs are let go here, so the database files and libraries
// are free once the core stops calling, and the counts not yet written go
// into the statistics files.
int16_t SERVICE_CALL skorvel_closedown(const services_table*, int32_t, daemon_record*, const char*) {
    try {
        skorvel::EndTrainingBatches();
    } catch (...) {
    }
    try {
        skorvel::CloseIdleConnections();
        skorvel::DropCachedPlugins();
    } catch (...) {
    }
    try {
        skorvel::WritePendingStatistics();
    } catch (...) {
    }
    return 0;
}

// The configuration dialog over the core's frame window. Every failure
// stays inside: the core gets 1 whatever happened, and the reason goes to
// its system messages.
int16_t SERVICE_CALL skorvel_configure(const services_table* table, daemon_record*, const char* parameter) {
    services_table core{};
    try {
        core = skorvel::CopyInterface(table);
        if (!skorvel::InterfaceAtLeast(core, 2, 20)) return 1;
        skorvel::TConfigRequest request;
        request.module = this_module();
        // The core answers this index with the handle itself, not a text.
        if (core.get_core_variable)
            request.owner = reinterpret_cast<HWND>(core.get_core_variable(CORE_VAR_FRAME_WINDOW));
        request.core = skorvel::CoreFactsOf(core);
        request.parameter = parameter ? parameter : "";
        skorvel::TSkorvelSettings settings = skorvel::ReadSettings(request.core, request.parameter);
        skorvel::ShowConfigDialog(request, settings);
    } catch (const std::exception& e) {
        try {
            if (core.write_system_message)
                core.write_system_message(0, 5, (skorvel::Banner() + " - configuration: " + e.what()).c_str());
        } catch (...) {
        }
    } catch (...) {
    }
    return 1;
}

}  // extern "C"
