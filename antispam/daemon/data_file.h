// The job's message as its data file holds it. The daemon judges the
// message by its lines, but what it writes back is the bytes it read: line
// breaks of every kind (a lone CR, CR CR, LF CR) and every other byte stay
// as they came, so a header never ends early and nothing moves between
// header and body. Only the lines the daemon puts on top and the header
// lines it changes or drops differ.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "antispam/lib/line_list.h"

namespace skorvel {

class TDataFile {
public:
    TDataFile() = default;
    explicit TDataFile(std::string bytes);
    static TDataFile Load(const std::string& path) { return TDataFile(TMyStringList::ReadFileBytes(path)); }

    const std::string& Bytes() const { return bytes_; }
    // The header lines, cut as the line list cuts a text, up to and with
    // the empty line that ends the header.
    const TMyStringList& Head() const { return head_; }

    enum class TLineEdit { Keep, Replace, Drop };
    // What to do with one header line (its index in Head() and its text);
    // Replace takes the new text from the third argument. The line keeps its
    // own line break; a dropped line goes with it.
    using THeadEditor = std::function<TLineEdit(std::size_t, std::string_view, std::string&)>;
    // The lines of `top`, each ended with CR LF, then the header as the
    // editor has it, then the rest of the message byte for byte.
    std::string Rewritten(const std::vector<std::string>& top, const THeadEditor& edit) const;

private:
    std::string bytes_;
    TMyStringList head_;
    std::vector<std::size_t> starts_;  // where each header line starts, then where the body starts
};

}  // namespace skorvel
