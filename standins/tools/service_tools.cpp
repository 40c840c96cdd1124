// net and sc for the services the panel starts and stops: "net start NAME",
// "net stop NAME", "sc query|start|stop|delete NAME" act on the service
// manager as the real tools do. Everything else (net user, sc config ...)
// is only recorded and answered with success, so a test can check what
// reached a command line.
#include <windows.h>

#include <string>

#include "standins/tools/tools.h"

namespace standin {
namespace {

// Runs service commands against the Windows service manager and turns the outcome into tool text
// and an exit code. A command that names a service opens it through a scoped object holding both
// handles, whose error field is filled only when opening fails, so callers test the service handle
// before anything else. The net path then waits for the requested state, while the sc path reports
// straight after the request. Other commands skip the service manager, and every path ends in the
// call record's finish.
struct Service {
    SC_HANDLE manager = nullptr, service = nullptr;
    DWORD error = 0;
    Service(const std::string& name, DWORD access) {
        manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        if (manager) service = OpenServiceW(manager, Wide(name).c_str(), access);
        // Reads the error before any other API call can overwrite it; this covers a failure of
        // either open, since a null manager leaves service null too.
        if (!service) error = GetLastError();
    }
    ~Service() {
        if (service) CloseServiceHandle(service);
        if (manager) CloseServiceHandle(manager);
    }
    // A failed query gives 0, which equals no real service state, so wait_for treats it as not
    // there yet and keeps polling.
    DWORD state() {
        SERVICE_STATUS status{};
        return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
    }
    // Polls up to 300 times with 100 ms between tries, so it gives up after about 30 seconds.
    bool wait_for(DWORD wanted) {
        for (int i = 0; i < 300; ++i) {
            if (state() == wanted) return true;
            Sleep(100);
        }
        return false;
    }
};

// The Windows error appears only in the text; the exit code is the caller's, so a missing service
// prints 1060 but net exits with 2.
int system_error(CallRecord& call, DWORD error, int code) {
    call.err("System error " + std::to_string(error) + " has occurred.\n");
    return call.finish(code);
}

}  // namespace

int RunNet(CallRecord& call) {
    const auto& args = call.arguments();
    if (args.size() >= 2 && (args[0] == "start" || args[0] == "stop")) {
        const bool start = args[0] == "start";
        Service s(args[1], SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
        if (!s.service) return system_error(call, s.error, 2);
        if (start) {
            if (s.state() == SERVICE_RUNNING) {
                call.err("The requested service has already been started.\n");
                return call.finish(2);
            }
            if (!StartServiceW(s.service, 0, nullptr)) return system_error(call, GetLastError(), 2);
            // A timed-out wait sets no last error, so the code is supplied here.
            if (!s.wait_for(SERVICE_RUNNING)) return system_error(call, ERROR_SERVICE_REQUEST_TIMEOUT, 2);
            call.out("The " + args[1] + " service was started successfully.\n");
        } else {
            SERVICE_STATUS status{};
            if (!ControlService(s.service, SERVICE_CONTROL_STOP, &status)) return system_error(call, GetLastError(), 2);
            if (!s.wait_for(SERVICE_STOPPED)) return system_error(call, ERROR_SERVICE_REQUEST_TIMEOUT, 2);
            call.out("The " + args[1] + " service was stopped successfully.\n");
        }
        return call.finish(0);
    }
    call.out("The command completed successfully.\n");
    return call.finish(0);
}

int RunSc(CallRecord& call) {
    const auto& args = call.arguments();
    if (args.size() >= 2 && (args[0] == "query" || args[0] == "start" || args[0] == "stop" || args[0] == "delete")) {
        const std::string& verb = args[0];
        // All rights are requested at once, so even a query fails to open if the caller lacks,
        // say, DELETE.
        Service s(args[1], SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE);
        if (!s.service) {
            call.out("[SC] OpenService FAILED " + std::to_string(s.error) + ":\n");
            return call.finish(static_cast<int>(s.error));
        }
        // Stays true for query, which has no action of its own and goes straight to the state
        // report.
        bool ok = true;
        if (verb == "start") ok = StartServiceW(s.service, 0, nullptr);
        if (verb == "stop") {
            SERVICE_STATUS status{};
            ok = ControlService(s.service, SERVICE_CONTROL_STOP, &status);
        }
        if (verb == "delete") ok = DeleteService(s.service);
        if (!ok) {
            // Saved before the message is built, as string work could change the last error.
            DWORD error = GetLastError();
            call.out("[SC] " + verb + " FAILED " + std::to_string(error) + ":\n");
            return call.finish(static_cast<int>(error));
        }
        // The state is read once without waiting, so a start may still show 2 (start pending)
        // rather than 4 (running).
        call.out(verb == "delete" ? "[SC] DeleteService SUCCESS\n"
                                  : "SERVICE_NAME: " + args[1] + "\n        STATE              : " +
                                        std::to_string(s.state()) + "\n");
        return call.finish(0);
    }
    // Also reached by a listed verb without a service name; with no arguments at all, "?" stands
    // in for the verb.
    call.out("[SC] " + (args.empty() ? std::string("?") : args[0]) + " SUCCESS\n");
    return call.finish(0);
}

// The account-rights tool: the panel starts it and reads nothing back, so
// the stand-in only records what it was asked.
int RunGrant(CallRecord& call) {
    if (call.arguments().size() < 3) {
        call.out("Error: Too few parameters!\n");
        return call.finish(1);
    }
    return call.finish(0);
}

}  // namespace standin
