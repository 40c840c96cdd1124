#include "antispam/lib/line_list.h"

#include <windows.h>

#include <iterator>
#include <stdexcept>

#include "antispam/lib/byte_stream.h"

namespace skorvel {

namespace {

std::string SystemReason(DWORD code) {
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = n ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

[[noreturn]] void FileFailure(const char* what, const std::string& path) {
    throw std::runtime_error(std::string(what) + " " + path + ": " + SystemReason(GetLastError()));
}

}  // namespace

void TMyStringList::Put(std::size_t index, std::string line) {
    lines_.at(index) = std::move(line);
    Changed();
}

void TMyStringList::Add(std::string line) {
    lines_.push_back(std::move(line));
    Changed();
}

void TMyStringList::AddStrings(const TMyStringList& other) {
    BeginUpdate();
    lines_.insert(lines_.end(), other.lines_.begin(), other.lines_.end());
    Changed();
    EndUpdate();
}

void TMyStringList::TakeStrings(TMyStringList& other) {
    if (&other == this || other.lines_.empty()) return;
    BeginUpdate();
    if (lines_.empty()) {
        lines_.swap(other.lines_);
    } else {
        lines_.insert(lines_.end(), std::make_move_iterator(other.lines_.begin()),
                      std::make_move_iterator(other.lines_.end()));
        other.lines_.clear();
    }
    other.lines_.shrink_to_fit();
    Changed();
    other.Changed();
    EndUpdate();
}

void TMyStringList::Insert(std::size_t index, std::string line) {
    if (index > lines_.size()) throw std::out_of_range("line index out of range");
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
    Changed();
}

void TMyStringList::Delete(std::size_t index) {
    if (index >= lines_.size()) throw std::out_of_range("line index out of range");
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    Changed();
}

void TMyStringList::Clear() {
    if (lines_.empty()) return;
    lines_.clear();
    Changed();
}

std::string TMyStringList::Text() const {
    std::size_t size = 0;
    for (const auto& line : lines_) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TMyStringList::SetText(const std::string& text) {
    BeginUpdate();
    struct Closer {
        TMyStringList* list;
        ~Closer() { list->EndUpdate(); }
    } closer{this};
    lines_.clear();
    Changed();
    std::size_t i = 0, n = text.size();
    while (i < n) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = n;
        lines_.emplace_back(text, i, end - i);
        i = end;
        // One break: CR, then a second CR, then LF, each when present.
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
    }
}

void TMyStringList::LoadFromFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) FileFailure("cannot open", path);
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    for (;;) {
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            DWORD code = GetLastError();
            CloseHandle(file);
            SetLastError(code);
            FileFailure("cannot read", path);
        }
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    SetText(bytes);
}

void TMyStringList::LoadFromStream(TByteStream& stream) {
    SetText(stream.Read(stream.Size() - stream.Position()));
}

// The text goes into a new file beside the target, reaches the disk, and
// only then replaces the target in one rename: a failure or a crash on the
// way leaves the old file whole, never a cut one. The daemon rewrites queued
// messages this way.
void TMyStringList::SaveToFile(const std::string& path) const {
    std::size_t slash = path.find_last_of("\\/");
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    char temp[MAX_PATH];
    if (!GetTempFileNameA(folder.c_str(), "skv", 0, temp)) FileFailure("cannot create a file beside", path);
    HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        DeleteFileA(temp);
        SetLastError(code);
        FileFailure("cannot create", temp);
    }
    auto fail = [&](const char* what, bool open) {
        DWORD code = GetLastError();
        if (open) CloseHandle(file);
        DeleteFileA(temp);
        SetLastError(code);
        FileFailure(what, path);
    };
    std::string text = Text();
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
        DWORD wrote = 0;
        if (!WriteFile(file, text.data() + done, chunk, &wrote, nullptr) || wrote == 0) fail("cannot write", true);
        done += wrote;
    }
    if (!FlushFileBuffers(file)) fail("cannot write", true);
    if (!CloseHandle(file)) fail("cannot close", false);
    if (!MoveFileExA(temp, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail("cannot replace", false);
}

void TMyStringList::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0 && pendingChange_) {
        pendingChange_ = false;
        if (OnChange) OnChange(*this);
    }
}

void TMyStringList::Changed() {
    if (updating_ > 0) {
        pendingChange_ = true;
        return;
    }
    if (OnChange) OnChange(*this);
}

}  // namespace skorvel
