// A global daemon listed after skorvel.dll: it copies each job's data file,
// as the next stage of the core gets it, into CAPTURED\<job id>.QDF of the
// base directory, so the tests see the daemon's rewrite byte for byte
// (delivery writes its own line ends).
#include <windows.h>

#include <cstring>
#include <string>

#include "sdk/tolvane_module.h"

extern "C" {

int16_t SERVICE_CALL capture_startup(const services_table*, uint32_t*, daemon_record*, const char*) { return 1; }

int16_t SERVICE_CALL capture_daemon(job_record* job, const services_table* table, const char*, const char*) {
    const char* base = table->get_core_variable(CORE_VAR_BASE_DIRECTORY);
    job_info info{};
    if (!base || !table->get_job_info(job, &info)) return 0;
    char path[1024] = "";
    table->get_job_data_file_path(job, path, sizeof path - 1);
    const std::string folder = std::string(base) + "\\CAPTURED";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string id(info.job_id, strnlen(info.job_id, sizeof info.job_id));
    CopyFileA(path, (folder + "\\" + id + ".QDF").c_str(), FALSE);
    table->release_job_data_file(job);
    return 0;
}

int16_t SERVICE_CALL capture_closedown(const services_table*, int32_t, daemon_record*, const char*) { return 0; }

}  // extern "C"
