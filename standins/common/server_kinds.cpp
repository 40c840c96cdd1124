/*
 * Builds the open, serve and stop callbacks of a server. They hold copies of a shared_ptr or an
 * event handle, so the state outlives the function that made it, and stop reaches what serve waits
 * on.
 */
#include "standins/common/server_kinds.h"

#include <windows.h>

#include <memory>

#include "standins/common/port_listener.h"

namespace standin {

ServerWork ListeningWork(int port, const std::string& greeting) {
    auto listener = std::make_shared<PortListener>();
    ServerWork w;
    w.open = [=](std::string& error) { return listener->Open(port, greeting, error); };
    w.serve = [=] { listener->Serve(); };
    w.stop = [=] { listener->Close(); };
    return w;
}

ServerWork IdleWork() {
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ServerWork w;
    w.open = [](std::string&) { return true; };
    w.serve = [=] { WaitForSingleObject(stop, INFINITE); };
    w.stop = [=] { SetEvent(stop); };
    return w;
}

}  // namespace standin
