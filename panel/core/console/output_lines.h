// Cuts a console program's output, as it arrives in pieces, into lines. A
// line ends at LF, CR LF or a lone CR; what is left when the output ends is a
// last line of its own.
#pragma once

#include <functional>
#include <string>

namespace panel {

class OutputLines {
public:
    using Sink = std::function<void(const std::string& line)>;
    explicit OutputLines(Sink sink) : sink_(std::move(sink)) {}

    void Feed(const char* bytes, std::size_t count);
    void Finish();

private:
    Sink sink_;
    std::string pending_;
    bool after_cr_ = false;
};

}  // namespace panel
