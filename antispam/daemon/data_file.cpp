/*
 * Cuts the header into lines but remembers where each began in the original bytes, so that
 * Rewritten can copy whatever is unchanged, line breaks included. The constructor keeps head_ and
 * starts_ in step, with starts_ one entry longer.
 */
#include "antispam/daemon/data_file.h"

namespace skorvel {

TDataFile::TDataFile(std::string bytes) : bytes_(std::move(bytes)) {
    std::size_t at = 0;
    while (at < bytes_.size()) {
        std::size_t next = 0;
        const std::size_t end = TMyStringList::LineEnd(bytes_, at, next);
        head_.Add(std::string_view(bytes_).substr(at, end - at));
        starts_.push_back(at);
        at = next;
        if (end == starts_.back()) break;  // the empty line that ends the header
    }
    // For "A: b", CR LF, CR LF, "Hi" the starts are 0, 6 and 8. Without an empty line the last
    // start is the size of the text and the body is empty.
    starts_.push_back(at);
}

std::string TDataFile::Rewritten(const std::vector<std::string>& top, const THeadEditor& edit) const {
    std::size_t added = 0;
    for (const std::string& line : top) added += line.size() + 2;
    std::string out;
    out.reserve(bytes_.size() + added + 256);
    for (const std::string& line : top) {
        out += line;
        out += "\r\n";
    }
    const std::string_view bytes = bytes_;
    std::string replacement;
    for (std::size_t i = 0; i < head_.Count(); ++i) {
        const std::string_view line = head_[i];
        const std::size_t start = starts_[i], next = starts_[i + 1];
        replacement.clear();
        // An empty editor keeps every line.
        switch (edit ? edit(i, line, replacement) : TLineEdit::Keep) {
        case TLineEdit::Keep: out += bytes.substr(start, next - start); break;
        case TLineEdit::Replace:
            out += replacement;
            out += bytes.substr(start + line.size(), next - start - line.size());  // its own line break
            break;
        case TLineEdit::Drop: break;
        }
    }
    out += bytes.substr(starts_.back());
    return out;
}

}  // namespace skorvel
