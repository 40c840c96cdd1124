// The four entries of skorvel.dll that the core calls. Each keeps every
// failure inside: the core gets 0 ("leave the job to me") rather than an
// exception it cannot carry.
#include <windows.h>

#include <string>

#include "antispam/daemon/connection_pool.h"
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

// The configuration dialog is not built yet: the call says so in the
// system messages and changes nothing.
int16_t SERVICE_CALL skorvel_configure(const services_table* table, daemon_record*, const char*) {
    try {
        if (table && table->write_system_message)
            table->write_system_message(0, 5,
                                        (skorvel::Banner() + " - the configuration dialog is not available").c_str());
    } catch (...) {
    }
    return 1;
}

}  // extern "C"
