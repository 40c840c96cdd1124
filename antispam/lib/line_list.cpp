/*
 * Cuts text into lines, packs them into two byte buffers with a table of marks, and moves them to
 * and from files. A read goes from a mark through the stored lengths to a view; new lines go in
 * through Append, and edits in the middle through Splice, which cuts the buffers back and appends
 * again. text_, lengths_, marks_ and count_ have to change together. The private helpers change
 * them silently, so the public mutators call Changed themselves, and an open update merges their
 * calls into one notification. Saving works on finished bytes and touches the target only in its
 * last step.
 */
#include "antispam/lib/line_list.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <stdexcept>

#include "antispam/lib/byte_stream.h"

namespace skorvel {

namespace {

std::string SystemReason(DWORD code) {
    char* text = nullptr;
    // No insert arguments are passed, so IGNORE_INSERTS is needed for messages that contain
    // placeholders. The system allocates the buffer, which is why it goes back through LocalFree.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = n ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    // System messages end in a line break, which would split the one-line exception text.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return reason;
}

// Reads the thread's last error, so a caller that cleans up first has to save the code and set it
// again before calling this.
[[noreturn]] void FileFailure(const char* what, const std::string& path) {
    throw std::runtime_error(std::string(what) + " " + path + ": " + SystemReason(GetLastError()));
}

// A new file of this process's own in the folder, created in one call:
// the name carries the process and a counter, so only a file left by an
// earlier process of the same id can be in the way, and the next name is
// tried then.
HANDLE CreateTemporaryBeside(const std::string& folder, std::string& name) {
    // Shared by all threads, so two saves running at once get different names.
    static std::atomic<uint32_t> counter{0};
    const DWORD process = GetCurrentProcessId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char leaf[40];
        std::snprintf(leaf, sizeof leaf, "skv%lx-%x.tmp", static_cast<unsigned long>(process),
                      static_cast<unsigned>(counter.fetch_add(1)));
        name = folder + leaf;
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name collision is worth another try. Any other error returns at once, with the
        // last error still set for the caller's message.
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}


// A length takes seven bits a byte, low bits first; a set top bit says
// another byte follows.
std::size_t ReadLength(const std::string& lengths, std::size_t& at) {
    // Leaves `at` just past the length, so repeated calls step from line to line. The bytes AC 02
    // give 0x2C + (2 << 7) = 300.
    std::size_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const unsigned char b = static_cast<unsigned char>(lengths[at++]);
        value |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return value;
    }
}

// The reverse of ReadLength: 300 is stored as AC 02, while 127 still fits in the single byte 7F.
void WriteLength(std::string& lengths, std::size_t value) {
    while (value >= 0x80) {
        lengths += static_cast<char>(0x80 | (value & 0x7F));
        value >>= 7;
    }
    lengths += static_cast<char>(value);
}

// Offsets are kept in 32 bits; the daemon never holds anything near 4 GB.
uint32_t Offset(std::size_t at) {
    if (at > UINT32_MAX) throw std::length_error("line list too large");
    return static_cast<uint32_t>(at);
}

}  // namespace

TMyStringList::const_iterator::const_iterator(const TMyStringList* list, std::size_t index)
    : list_(list), index_(index) {
    // The end iterator stays unlocated: with a count divisible by 16 there is no mark for that
    // index. Comparison looks at the index alone, so end() still matches.
    if (index_ < list_->count_) {
        list_->Locate(index_, text_, length_);
        LoadLength();
    }
}

void TMyStringList::const_iterator::LoadLength() {
    // Reading moves length_ on to the following line's length. Past the last line nothing is left
    // to read, hence the check.
    if (index_ < list_->count_) size_ = ReadLength(list_->lengths_, length_);
}

std::string_view TMyStringList::const_iterator::operator*() const {
    return std::string_view(list_->text_.data() + text_, size_);
}

TMyStringList::const_iterator& TMyStringList::const_iterator::operator++() {
    // size_ still belongs to the line being left, so the text offset must move before LoadLength
    // replaces it.
    text_ += size_;
    ++index_;
    LoadLength();
    return *this;
}

void TMyStringList::Locate(std::size_t index, std::size_t& text, std::size_t& length) const {
    const Mark& mark = marks_[index / kStride];
    text = mark.text;
    length = mark.length;
    for (std::size_t k = index % kStride; k > 0; --k) text += ReadLength(lengths_, length);
}

std::string_view TMyStringList::Strings(std::size_t index) const {
    if (index >= count_) throw std::out_of_range("line index out of range");
    std::size_t text = 0, length = 0;
    Locate(index, text, length);
    const std::size_t size = ReadLength(lengths_, length);
    return std::string_view(text_.data() + text, size);
}

void TMyStringList::Append(std::string_view line) {
    // The mark must be taken before the bytes go in, since it records where this line starts.
    if (count_ % kStride == 0) marks_.push_back(Mark{Offset(text_.size()), Offset(lengths_.size())});
    // Called only for its check: it throws before any of the line's bytes are added.
    Offset(text_.size() + line.size());
    text_.append(line.data(), line.size());
    WriteLength(lengths_, line.size());
    ++count_;
}

void TMyStringList::Reserve(std::size_t lines, std::size_t bytes) {
    text_.reserve(text_.size() + bytes);
    // Counts one byte for each length; lines of 128 bytes or more need more, and the buffer then
    // grows as usual.
    lengths_.reserve(lengths_.size() + lines);
    marks_.reserve((count_ + lines + kStride - 1) / kStride);
}

// The lines after the change are set aside, the list cut back to the lines
// before it, and the new line and the set-aside ones appended again: the
// cost is the lines after the change, never the whole list per line.
void TMyStringList::Splice(std::size_t index, std::size_t removed, const std::string_view* inserted) {
    std::size_t text = 0, length = 0;
    TMyStringList tail;
    if (index < count_) {
        Locate(index, text, length);
        tail.Reserve(count_ - index, text_.size() - text);
        std::size_t k = 0;
        for (auto it = const_iterator(this, index); it != end(); ++it, ++k)
            if (k >= removed) tail.Append(*it);
    } else {
        // An insert at the very end has no line to locate; the cut falls at the ends of both
        // buffers.
        text = text_.size();
        length = lengths_.size();
    }
    text_.resize(text);
    lengths_.resize(length);
    marks_.resize((index + kStride - 1) / kStride);
    // Must be set before anything is appended, because Append decides from count_ whether a mark
    // is due.
    count_ = index;
    Reserve(tail.count_ + 1, tail.text_.size() + (inserted ? inserted->size() : 0));
    if (inserted) Append(*inserted);
    for (std::string_view line : tail) Append(line);
}

// Swaps the content only; the hook and the update state stay with their own list.
void TMyStringList::SwapLines(TMyStringList& other) {
    text_.swap(other.text_);
    lengths_.swap(other.lengths_);
    marks_.swap(other.marks_);
    std::swap(count_, other.count_);
}

void TMyStringList::ReleaseLines() {
    // Swapping with a temporary frees the memory, whereas clear() may keep the capacity.
    std::string().swap(text_);
    std::string().swap(lengths_);
    std::vector<Mark>().swap(marks_);
    count_ = 0;
}

void TMyStringList::Put(std::size_t index, std::string_view line) {
    if (index >= count_) throw std::out_of_range("line index out of range");
    Splice(index, 1, &line);
    Changed();
}

void TMyStringList::Add(std::string_view line) {
    Append(line);
    Changed();
}

void TMyStringList::AddStrings(const TMyStringList& other) { AddStrings(other, 0); }

void TMyStringList::AddStrings(const TMyStringList& other, std::size_t first) {
    AddStrings(other, first, first < other.count_ ? other.count_ - first : 0);
}

void TMyStringList::AddStrings(const TMyStringList& other, std::size_t first, std::size_t count) {
    if (first > other.count_) first = other.count_;
    count = std::min(count, other.count_ - first);
    // Appending a list to itself would move the buffers the iterator's views point into, so the
    // range is copied out first.
    if (&other == this && count > 0) {
        TMyStringList copy;
        copy.AddStrings(other, first, count);
        AddStrings(copy);
        return;
    }
    BeginUpdate();
    if (count > 0) {
        // The range's bytes and lengths are measured first, so the list
        // grows once, to its exact size.
        std::size_t text = 0, length = 0, endText = other.text_.size(), endLength = other.lengths_.size();
        other.Locate(first, text, length);
        if (first + count < other.count_) other.Locate(first + count, endText, endLength);
        text_.reserve(text_.size() + endText - text);
        lengths_.reserve(lengths_.size() + endLength - length);
        marks_.reserve((count_ + count + kStride - 1) / kStride);
        auto it = const_iterator(&other, first);
        for (std::size_t k = 0; k < count; ++k, ++it) Append(*it);
    }
    // Reported even when the range was empty, unlike TakeStrings and Clear, which stay silent when
    // there is nothing to do.
    Changed();
    EndUpdate();
}

void TMyStringList::TakeStrings(TMyStringList& other) {
    if (&other == this || other.count_ == 0) return;
    BeginUpdate();
    if (count_ == 0) {
        // An empty target takes over the buffers whole, with no line copied.
        SwapLines(other);
    } else {
        Reserve(other.count_, other.text_.size());
        for (std::string_view line : other) Append(line);
    }
    other.ReleaseLines();
    Changed();
    other.Changed();
    EndUpdate();
}

void TMyStringList::Insert(std::size_t index, std::string_view line) {
    if (index > count_) throw std::out_of_range("line index out of range");
    Splice(index, 0, &line);
    Changed();
}

void TMyStringList::Delete(std::size_t index) {
    if (index >= count_) throw std::out_of_range("line index out of range");
    Splice(index, 1, nullptr);
    Changed();
}

void TMyStringList::Clear() {
    if (count_ == 0) return;
    ReleaseLines();
    Changed();
}

// The last line gets a break as well, so a text set as "a" comes back as "a" plus CR LF.
std::string TMyStringList::Text() const {
    std::string text;
    text.reserve(text_.size() + 2 * count_);
    for (std::string_view line : *this) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// One break: CR, then a second CR, then LF, each when present.
std::size_t TMyStringList::LineEnd(std::string_view text, std::size_t from, std::size_t& next) {
    const std::size_t n = text.size();
    // For "a", CR, CR, LF, "b" the end is 1 and `next` is 4. With three CRs before the LF, the
    // first two form one break and CR LF the next, giving an empty line between.
    std::size_t end = text.find_first_of("\r\n", from);
    if (end == std::string_view::npos) end = n;
    std::size_t i = end;
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\r') ++i;
    if (i < n && text[i] == '\n') ++i;
    next = i;
    return end;
}

void TMyStringList::SetText(const std::string& text) {
    BeginUpdate();
    struct Closer {
        TMyStringList* list;
        // Closes the update also when an allocation or the size check throws.
        ~Closer() { list->EndUpdate(); }
    } closer{this};
    ReleaseLines();
    // Only marks the change as pending, since the update is open; the hook runs once, after the
    // new lines are in.
    Changed();
    auto forEachLine = [&text](auto&& take) {
        std::size_t i = 0;
        // A break at the very end starts no further line, and an empty text gives an empty list.
        // LineEnd moves past at least one byte here, so the loop ends.
        while (i < text.size()) {
            std::size_t next = 0;
            const std::size_t end = LineEnd(text, i, next);
            take(std::string_view(text.data() + i, end - i));
            i = next;
        }
    };
    // Counted first, so the list is made once at its final size.
    std::size_t lines = 0, bytes = 0;
    forEachLine([&](std::string_view line) {
        ++lines;
        bytes += line.size();
    });
    Reserve(lines, bytes);
    forEachLine([this](std::string_view line) { Append(line); });
}

std::string TMyStringList::ReadFileBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) FileFailure("cannot open", path);
    std::string bytes;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    // The size is only a hint for the reservation; the loop reads until ReadFile delivers nothing,
    // so a file that changes length meanwhile is still read to its end.
    if (size != INVALID_FILE_SIZE && high == 0 && size < (1u << 30)) bytes.reserve(size);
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
    return bytes;
}

// The file is read in full before SetText runs, so a failed read leaves the present lines alone.
void TMyStringList::LoadFromFile(const std::string& path) { SetText(ReadFileBytes(path)); }

void TMyStringList::LoadFromStream(TByteStream& stream) {
    SetText(stream.Read(stream.Size() - stream.Position()));
}

// The text goes into a new file beside the target, reaches the disk, and
// only then replaces the target in one rename: a failure or a crash on the
// way leaves the old file whole, never a cut one. The daemon rewrites queued
// messages this way.
void TMyStringList::SaveToFile(const std::string& path, TSaveMode mode) const {
    SaveBytesToFile(path, Text(), mode);
}

void TMyStringList::SaveBytesToFile(const std::string& path, std::string_view text, TSaveMode mode) {
    std::size_t slash = path.find_last_of("\\/");
    // The temporary file has to be in the target's folder, because the final rename is not allowed
    // to copy across volumes.
    std::string folder = slash == std::string::npos ? std::string(".\\") : path.substr(0, slash + 1);
    std::string temp;
    HANDLE file = CreateTemporaryBeside(folder, temp);
    if (file == INVALID_HANDLE_VALUE) FileFailure("cannot create a file beside", path);
    // Does not return, since FileFailure throws. The handle was opened without sharing, so it must
    // be closed before the delete can work; `open` is false once CloseHandle has been called.
    auto fail = [&](const char* what, bool open) {
        DWORD code = GetLastError();
        if (open) CloseHandle(file);
        DeleteFileA(temp.c_str());
        SetLastError(code);
        FileFailure(what, path);
    };
    std::size_t done = 0;
    while (done < text.size()) {
        // Pieces of at most 1 MiB fit a DWORD whatever the text's size; 2.5 MiB takes three full
        // writes.
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
        DWORD wrote = 0;
        // A write that succeeds with zero bytes counts as a failure, or the loop would never end.
        if (!WriteFile(file, text.data() + done, chunk, &wrote, nullptr) || wrote == 0) fail("cannot write", true);
        done += wrote;
    }
    if (mode == TSaveMode::Durable && !FlushFileBuffers(file)) fail("cannot write", true);
    // Closed before the rename, which the unshared handle would block.
    if (!CloseHandle(file)) fail("cannot close", false);
    const DWORD through = mode == TSaveMode::Unflushed ? 0 : MOVEFILE_WRITE_THROUGH;
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | through)) fail("cannot replace", false);
}

void TMyStringList::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0 && pendingChange_) {
        // Reset before the hook runs, so a change made inside the hook can be recorded afresh.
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
