// The list of lines in which the antispam daemon holds the message it
// filters: a string list whose text setter (also used when a file is
// loaded) cuts a text into lines the way mail arrives here. CR, LF, CR LF,
// CR CR and CR CR LF each count as one line break; LF CR counts as two.
// Every other byte stays in its line, NUL included, so joining the lines
// again gives the message back.
//
// A hostile message may be millions of empty lines, and the daemon holds a
// message in more than one list at a time, so a line costs no object of its
// own: the bytes of all lines lie end to end in one buffer, each line's
// length follows in a second one (one byte for a line under 128 bytes), and
// every sixteenth line records where it starts in both. A list therefore
// takes its bytes plus about one and a half bytes a line, and a line is
// found from its index in a bounded number of steps. Lines are handed out as
// views into the list, valid until the list next changes.
//
// Appending is cheap; changing, inserting or deleting a line rewrites the
// lines after it, so whoever edits many lines builds a new list instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace skorvel {

class TByteStream;

class TMyStringList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        std::string_view operator*() const;
        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        friend class TMyStringList;
        const_iterator(const TMyStringList* list, std::size_t index);
        void LoadLength();

        const TMyStringList* list_ = nullptr;
        std::size_t index_ = 0;
        std::size_t text_ = 0;    // where the line's bytes start
        std::size_t length_ = 0;  // where the next line's length is stored
        std::size_t size_ = 0;    // the line's length
    };

    std::size_t Count() const { return count_; }
    std::string_view operator[](std::size_t index) const { return Strings(index); }
    std::string_view Strings(std::size_t index) const;
    void Put(std::size_t index, std::string_view line);

    void Add(std::string_view line);
    void AddStrings(const TMyStringList& other);
    // The other list's lines from `first` on, or `count` of them.
    void AddStrings(const TMyStringList& other, std::size_t first);
    void AddStrings(const TMyStringList& other, std::size_t first, std::size_t count);
    // Moves every line of the other list to the end of this one; the other
    // list ends up empty.
    void TakeStrings(TMyStringList& other);
    void Insert(std::size_t index, std::string_view line);
    void Delete(std::size_t index);
    // Empties the list and gives its memory back.
    void Clear();

    // Every line followed by CR LF.
    std::string Text() const;
    // Where the line that starts at `from` ends, by the rule above; `next`
    // gets where the line after it starts (the text's size at its end).
    static std::size_t LineEnd(std::string_view text, std::size_t from, std::size_t& next);
    // Replaces the whole content by the lines of the text.
    void SetText(const std::string& text);

    // Files hold the text form; failures throw std::runtime_error naming
    // the file and the system's reason.
    void LoadFromFile(const std::string& path);
    // Writes a new file beside the target and renames it over the target,
    // so the target is always either the old text or the new one, whole.
    // Durable also waits until the new text is on the disk before the
    // rename. RenameWrittenThrough writes the rename through but not the
    // text, as the core replaces its own queue files. Unflushed does
    // neither: for files whose loss costs nothing but counts (statistics).
    enum class TSaveMode { Durable, RenameWrittenThrough, Unflushed };
    void SaveToFile(const std::string& path, TSaveMode mode = TSaveMode::Durable) const;
    // The same for bytes that are no line list's text.
    static void SaveBytesToFile(const std::string& path, std::string_view bytes, TSaveMode mode);
    // The whole file, byte for byte.
    static std::string ReadFileBytes(const std::string& path);
    // The bytes from the stream's position to its end.
    void LoadFromStream(TByteStream& stream);

    // Change notification, held back while an update is open.
    std::function<void(TMyStringList&)> OnChange;
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count_); }

private:
    static constexpr std::size_t kStride = 16;
    // Where a line with an index divisible by kStride starts.
    struct Mark {
        uint32_t text;
        uint32_t length;
    };

    void Changed();
    // Adds a line without telling anyone.
    void Append(std::string_view line);
    // Makes room for that many more lines of that many bytes in all.
    void Reserve(std::size_t lines, std::size_t bytes);
    // Where line `index` starts in the text and in the lengths.
    void Locate(std::size_t index, std::size_t& text, std::size_t& length) const;
    // Replaces `removed` lines from `index` on by `inserted` (0 or 1) lines.
    void Splice(std::size_t index, std::size_t removed, const std::string_view* inserted);
    void SwapLines(TMyStringList& other);
    void ReleaseLines();

    std::string text_;
    std::string lengths_;
    std::vector<Mark> marks_;
    std::size_t count_ = 0;
    int updating_ = 0;
    bool pendingChange_ = false;
};

}  // namespace skorvel
