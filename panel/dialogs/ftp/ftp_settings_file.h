// The FTP server's settings file, "FileZilla Server.xml" in its folder: the
// whole document in memory, its elements found by walking them and
// comparing names as plain text (no query language, so a name with quotes,
// brackets or operators is only ever a name), and written back whole
// through a file beside it and one rename. Everything the panel does not
// know (elements, attributes, comments, layout) passes through unchanged.
#pragma once

#include <pugixml.hpp>

#include "panel/dialogs/ftp/xml_byte_keeper.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace ftp {

// The file cannot be used: missing, unreadable, not well-formed XML, or not
// a settings file of the FTP server (a section the dialog needs is absent).
// Nothing is ever written over such a file.
class SettingsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Names of accounts, groups and folders as the server tells them apart:
// letter case ignored.
bool SameName(const std::wstring& a, const std::wstring& b);

// <program folder>filezilla\FileZilla Server.xml
std::wstring SettingsFilePath(const std::wstring& program_folder);

class SettingsFile {
public:
    // Loads the whole file; throws SettingsFileError saying why not.
    explicit SettingsFile(std::wstring path);

    const std::wstring& path() const { return path_; }

    // The child "Settings", "Users" or "Groups" of the document element;
    // throws SettingsFileError when the file has none (a foreign file).
    pugi::xml_node Section(const char* name) const;
    bool HasSection(const char* name) const;

    // Replaces the file with the document; throws std::runtime_error naming
    // the file when it cannot, and the old file then stays as it was.
    void Save() const;
    // The bytes Save writes.
    std::string Serialized() const;

    // Settings items by their attribute "name"; a missing item reads as
    // nothing and is appended when written.
    pugi::xml_node Item(const std::wstring& name) const;
    std::wstring ItemText(const std::wstring& name) const;
    void SetItem(const std::wstring& name, const std::wstring& value);

    // Users and groups by their attribute "Name"; null when absent. The
    // lists show each element's first attribute, in file order.
    pugi::xml_node User(const std::wstring& name) const;
    pugi::xml_node Group(const std::wstring& name) const;
    std::vector<std::wstring> UserNames() const;
    std::vector<std::wstring> GroupNames() const;
    // Whether the name is taken, letter case ignored (the server does not
    // tell two accounts apart by case).
    bool UserExists(const std::wstring& name) const;
    bool GroupExists(const std::wstring& name) const;

    pugi::xml_document& document() { return document_; }

private:
    std::wstring path_;
    pugi::xml_document document_;
    pugi::xml_encoding encoding_ = pugi::encoding_utf8;
    std::string prolog_, epilog_;
    bool around_kept_ = false;
    // The elements' bytes as read: an element the panel leaves alone is
    // written back with them.
    XmlByteKeeper elements_;
};

// --- One account: a User or Group element ---

// Its Option child by "Name"; null when absent.
pugi::xml_node Option(pugi::xml_node account, const std::wstring& name);
// The option's text; nothing when it is absent.
std::wstring OptionText(pugi::xml_node account, const std::wstring& name);
// Sets the option's text, appending the option when it is absent.
void SetOption(pugi::xml_node account, const std::wstring& name, const std::wstring& value);
// "1" only is on.
bool OptionOn(pugi::xml_node account, const std::wstring& name);

// The directory entries under Permissions: their first attribute, in file
// order; the entry of one directory by its "Dir" value.
std::vector<std::wstring> Directories(pugi::xml_node account);
pugi::xml_node Directory(pugi::xml_node account, const std::wstring& dir);
bool DirectoryListed(pugi::xml_node account, const std::wstring& dir);  // letter case ignored
// Marks dir as the account's one home directory.
void SetHomeDirectory(pugi::xml_node account, const std::wstring& dir);
bool RemoveDirectoryEntry(pugi::xml_node account, const std::wstring& dir);

// An attribute of SpeedLimits; nothing when absent. Setting appends
// SpeedLimits or the attribute when absent.
std::wstring SpeedLimit(pugi::xml_node account, const char* attribute);
void SetSpeedLimit(pugi::xml_node account, const char* attribute, const std::wstring& value);

// --- Records the panel creates, appended without added whitespace ---

struct HomeRights {
    bool read = true, write = false, remove = false;
};

// A user with its home directory; group nullptr: no "Group" option (the
// set-up's first account).
pugi::xml_node AppendUser(SettingsFile& file, const std::wstring& name, const std::wstring& password_digest,
                          const std::wstring* group, const std::wstring& home, HomeRights rights);
pugi::xml_node AppendGroup(SettingsFile& file, const std::wstring& name, bool enabled);
// A directory with read, list and subdirectory rights; it is the home
// directory only when the account has none yet.
pugi::xml_node AppendDirectory(pugi::xml_node account, const std::wstring& dir);

// The stored password form: MD5 of the password's ANSI bytes, 32 lower-case
// hexadecimal digits.
std::wstring PasswordDigest(const std::wstring& password);

// A directory as the file keeps it: without a trailing backslash (C:\ is C:).
std::wstring WithoutTrailingBackslash(std::wstring dir);

// Multi-line values: the lines of a text split at CR LF, LF or CR, and lines
// joined each with CR LF after it.
std::vector<std::wstring> SplitLines(const std::wstring& text);
std::wstring JoinLines(const std::vector<std::wstring>& lines);

}  // namespace ftp
