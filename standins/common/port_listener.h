// A TCP listener on 127.0.0.1 that accepts connections, sends a fixed
// greeting and closes them: enough for a port test to see a server there.
#pragma once

#include <string>

namespace standin {

class PortListener {
public:
    PortListener() = default;
    ~PortListener();

    // false (with the reason in error) when the port cannot be taken.
    bool Open(int port, std::string greeting, std::string& error);
    // Accepts until Close is called from another thread.
    void Serve();
    void Close();

private:
    unsigned long long socket_ = ~0ull;
    std::string greeting_;
};

}  // namespace standin
