// The list of lines in which the antispam daemon holds the message it
// filters: an ordinary string list whose text setter (also used when a file
// is loaded) cuts a text into lines the way mail arrives here. CR, LF,
// CR LF, CR CR and CR CR LF each count as one line break; LF CR counts as
// two. Every other byte stays in its line, NUL included, so joining the
// lines again gives the message back.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace skorvel {

class TByteStream;

class TMyStringList {
public:
    std::size_t Count() const { return lines_.size(); }
    const std::string& operator[](std::size_t index) const { return lines_.at(index); }
    const std::string& Strings(std::size_t index) const { return lines_.at(index); }
    void Put(std::size_t index, std::string line);

    void Add(std::string line);
    void AddStrings(const TMyStringList& other);
    // Moves every line of the other list to the end of this one; the other
    // list ends up empty.
    void TakeStrings(TMyStringList& other);
    void Insert(std::size_t index, std::string line);
    void Delete(std::size_t index);
    void Clear();

    // Every line followed by CR LF.
    std::string Text() const;
    // Replaces the whole content by the lines of the text.
    void SetText(const std::string& text);

    // Files hold the text form; failures throw std::runtime_error naming
    // the file and the system's reason.
    void LoadFromFile(const std::string& path);
    // Writes a new file beside the target and renames it over the target,
    // so the target is always either the old text or the new one, whole.
    void SaveToFile(const std::string& path) const;
    // The bytes from the stream's position to its end.
    void LoadFromStream(TByteStream& stream);

    // Change notification, held back while an update is open.
    std::function<void(TMyStringList&)> OnChange;
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }

private:
    void Changed();

    std::vector<std::string> lines_;
    int updating_ = 0;
    bool pendingChange_ = false;
};

}  // namespace skorvel
