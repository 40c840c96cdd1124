/*
 * Reads the FTP server's XML settings file, offers look-ups and edits on its items, users, groups
 * and directory entries, and writes it back with as little change as possible. SettingsFile parses
 * in its constructor and throws SettingsFileError if the file can't be used; the free functions
 * then work on nodes of that document. Edits stay in memory until Save. Look-ups that find nothing
 * return a null node, which reads as empty text, while a missing main section throws.
 */
#include "panel/dialogs/ftp/ftp_settings_file.h"

#include <windows.h>

#include <sstream>

#include "common/crypto/md5.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/text/code_page.h"

namespace ftp {
namespace {

// Everything the document model can keep is kept, byte for byte where the
// panel changes nothing: whitespace between elements, line ends, comments,
// the declaration.
// The text around the document element (declaration, comments, line
// ends) is kept as bytes, since the document model would rewrite it.
constexpr unsigned kParseOptions = pugi::parse_escapes | pugi::parse_cdata | pugi::parse_pi | pugi::parse_comments |
                                   pugi::parse_doctype | pugi::parse_ws_pcdata;

// The ten rights of a directory entry, in the order the server writes them.
constexpr const char* kRights[] = {"FileRead", "FileWrite", "FileDelete", "FileAppend", "DirCreate",
                                   "DirDelete", "DirList",   "DirSubdirs", "IsHome",     "AutoCreate"};

std::string utf8(const std::wstring& text) { return panel::ToCodePage(text, CP_UTF8); }
std::wstring wide(const char* text) { return panel::FromCodePage(text, CP_UTF8); }

// Returns the first match, comparing bytes and so minding case, or a null node. A null parent has
// no children and gives the same result, so callers can chain look-ups without testing each step.
pugi::xml_node child_with(pugi::xml_node parent, const char* element, const char* attribute, const std::string& value) {
    for (pugi::xml_node node : parent.children(element))
        if (value == node.attribute(attribute).value()) return node;
    return {};
}

// Takes the first attribute whatever it is called, so it relies on Name or Dir standing first in
// its element. The append functions below write them first for this reason too; an element without
// attributes yields an empty string.
std::vector<std::wstring> first_attributes(pugi::xml_node parent, const char* element) {
    std::vector<std::wstring> out;
    for (pugi::xml_node node : parent.children(element)) out.push_back(wide(node.first_attribute().value()));
    return out;
}

bool listed_ignoring_case(const std::vector<std::wstring>& names, const std::wstring& name) {
    for (const std::wstring& listed : names)
        if (SameName(listed, name)) return true;
    return false;
}

// The server's own type of each settings item, for an item the file lacks.
const char* item_type(const std::wstring& name) {
    for (const wchar_t* text : {L"Serverports", L"Initial Welcome Message", L"IP Bindings", L"IP Filter Disallowed"})
        if (name == text) return "string";
    return "numeric";
}

// A value that does not change leaves the element exactly as it was (an
// empty element keeps its short form).
void set_text(pugi::xml_node node, const std::wstring& value) {
    // Compared as UTF-8, the form the document holds; a null or empty element reads as "" here.
    const std::string bytes = utf8(value);
    if (bytes == node.text().get()) return;
    node.text().set(bytes.c_str());
}

// An empty value adds no text node, so the option is written as an empty element. It adds without
// looking for an existing option of that name; SetOption does that look-up.
void append_option(pugi::xml_node account, const char* name, const std::wstring& value) {
    pugi::xml_node option = account.append_child("Option");
    option.append_attribute("Name").set_value(name);
    if (!value.empty()) option.text().set(utf8(value).c_str());
}

// Callers pass "0" for a user and "1" for a group, which the users dialog shows as standard and as
// no limit. The rates are written whatever the type, so all six attributes exist from the start.
pugi::xml_node append_speed_limits(pugi::xml_node account, const char* download_type, const char* upload_type) {
    pugi::xml_node limits = account.append_child("SpeedLimits");
    limits.append_attribute("DlType").set_value(download_type);
    limits.append_attribute("DlLimit").set_value("0");
    limits.append_attribute("ServerDlLimitBypass").set_value("0");
    limits.append_attribute("UlType").set_value(upload_type);
    limits.append_attribute("UlLimit").set_value("10");
    limits.append_attribute("ServerUlLimitBypass").set_value("0");
    return limits;
}

// Adds the element if it is missing and so changes the document; functions that merely read ask
// for child("Permissions") directly.
pugi::xml_node permissions_of(pugi::xml_node account) {
    pugi::xml_node permissions = account.child("Permissions");
    return permissions ? permissions : account.append_child("Permissions");
}

bool has_home(pugi::xml_node account) {
    for (pugi::xml_node entry : account.child("Permissions").children("Permission"))
        if (OptionOn(entry, L"IsHome")) return true;
    return false;
}

// The rights are matched to kRights by position. The parameter is really a pointer, so the
// compiler does not check that a caller passes ten values.
pugi::xml_node append_directory(pugi::xml_node account, const std::wstring& dir, const bool rights[10]) {
    pugi::xml_node entry = permissions_of(account).append_child("Permission");
    entry.append_attribute("Dir").set_value(utf8(dir).c_str());
    for (int i = 0; i < 10; ++i) append_option(entry, kRights[i], rights[i] ? L"1" : L"0");
    return entry;
}

}  // namespace

// An ordinal comparison does not depend on the user's locale, so two names match or differ alike
// on every machine.
bool SameName(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// The folder is joined as it stands and must end in a backslash: "C:\Panel\" gives
// "C:\Panel\filezilla\FileZilla Server.xml".
std::wstring SettingsFilePath(const std::wstring& program_folder) {
    return program_folder + L"filezilla\\FileZilla Server.xml";
}

// Either leaves a parsed document with a root element or throws; nothing on this path writes to
// the file.
SettingsFile::SettingsFile(std::wstring path) : path_(std::move(path)) {
    const std::string name = panel::ToCodePage(path_, CP_UTF8);
    if (GetFileAttributesW(path_.c_str()) == INVALID_FILE_ATTRIBUTES)
        throw SettingsFileError(name + ": the FTP server's settings file is missing");
    std::string bytes;
    try {
        bytes = panel::read_config_file(path_);
    } catch (const std::exception& error) {
        throw SettingsFileError(error.what());
    }
    // load_buffer parses a copy, so bytes keeps the original text from which the parts around the
    // root are cut below.
    const pugi::xml_parse_result result =
        document_.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_auto);
    if (!result)
        throw SettingsFileError(name + ": damaged (" + result.description() + " at byte " +
                                std::to_string(result.offset) + "); it is left as it is");
    encoding_ = result.encoding;
    const pugi::xml_node root = document_.document_element();
    if (!root) throw SettingsFileError(name + ": holds no settings; it is left as it is");
    // The bytes before and after the document element, where the file is
    // UTF-8 as the server writes it (offsets of a converted file would not
    // fit its bytes).
    const std::ptrdiff_t start = root.offset_debug();
    const std::string end_tag = std::string("</") + root.name();
    // Searches backwards for the root's end tag, then forwards to its '>'. In "\n<A></A>\n" start
    // is 2, the tag is found at 4 and end becomes 7, so prolog and epilog are one line end each. A
    // root written as "<A/>" has no end tag; there end is first the slash at 2 and is moved to 3.
    std::size_t end = bytes.rfind(end_tag);
    end = end == std::string::npos ? bytes.rfind("/>") : bytes.find('>', end);
    if (encoding_ == pugi::encoding_utf8 && start > 0 && static_cast<std::size_t>(start) <= bytes.size() &&
        bytes[start - 1] == '<' && end != std::string::npos && end > static_cast<std::size_t>(start)) {
        if (bytes[end] == '/') ++end;
        prolog_ = bytes.substr(0, start - 1);
        epilog_ = bytes.substr(end + 1);
        // Set together with prolog_, epilog_ and elements_, so Serialized can take this one flag
        // as proof that all three are filled.
        around_kept_ = true;
        elements_.Remember(bytes, root);
    }
}

bool SettingsFile::HasSection(const char* name) const {
    return static_cast<bool>(document_.document_element().child(name));
}

// Every change to items, users or groups passes through here, so a file of another kind is refused
// before anything is added to it.
pugi::xml_node SettingsFile::Section(const char* name) const {
    pugi::xml_node section = document_.document_element().child(name);
    if (!section)
        throw SettingsFileError(panel::ToCodePage(path_, CP_UTF8) + ": not a settings file of the FTP server (no <" +
                                name + "> element); it is left as it is");
    return section;
}

// With the surrounding bytes kept, joins them to the written root element. Otherwise the document
// model writes everything in the encoding that was read. format_raw adds no indentation, as the
// original whitespace is already in the document as text nodes; the declaration is not, so there
// the model writes its own.
std::string SettingsFile::Serialized() const {
    std::ostringstream out;
    if (!around_kept_) {
        document_.save(out, "", pugi::format_raw, encoding_);
        return out.str();
    }
    return prolog_ + elements_.Write(document_.document_element()) + epilog_;
}

void SettingsFile::Save() const { panel::write_config_file(path_, Serialized()); }

// Items carry a lower-case "name" attribute, whereas users, groups and options use "Name"; the
// look-up minds the difference.
pugi::xml_node SettingsFile::Item(const std::wstring& name) const {
    return child_with(Section("Settings"), "Item", "name", utf8(name));
}

std::wstring SettingsFile::ItemText(const std::wstring& name) const { return wide(Item(name).text().get()); }

// The type is given to a newly added item alone; an existing item keeps the type it has.
void SettingsFile::SetItem(const std::wstring& name, const std::wstring& value) {
    pugi::xml_node item = Item(name);
    if (!item) {
        item = Section("Settings").append_child("Item");
        item.append_attribute("name").set_value(utf8(name).c_str());
        item.append_attribute("type").set_value(item_type(name));
    }
    set_text(item, value);
}

pugi::xml_node SettingsFile::User(const std::wstring& name) const {
    return child_with(Section("Users"), "User", "Name", utf8(name));
}

pugi::xml_node SettingsFile::Group(const std::wstring& name) const {
    return child_with(Section("Groups"), "Group", "Name", utf8(name));
}

std::vector<std::wstring> SettingsFile::UserNames() const { return first_attributes(Section("Users"), "User"); }

// Differs from UserNames, which throws when its section is missing.
std::vector<std::wstring> SettingsFile::GroupNames() const {
    // A file without groups offers none; it is not refused for that.
    return HasSection("Groups") ? first_attributes(Section("Groups"), "Group") : std::vector<std::wstring>{};
}

// Ignores case, unlike User, which needs the exact spelling: "bob" can exist here while
// User("bob") finds no node.
bool SettingsFile::UserExists(const std::wstring& name) const { return listed_ignoring_case(UserNames(), name); }
bool SettingsFile::GroupExists(const std::wstring& name) const { return listed_ignoring_case(GroupNames(), name); }

// Works on a Permission entry as well as on an account, since both hold their values as Option
// children; the IsHome look-ups depend on that.
pugi::xml_node Option(pugi::xml_node account, const std::wstring& name) {
    return child_with(account, "Option", "Name", utf8(name));
}

// A missing option and an empty one both read as ""; a caller that must tell them apart tests
// Option itself.
std::wstring OptionText(pugi::xml_node account, const std::wstring& name) {
    return wide(Option(account, name).text().get());
}

// A missing option is added as the account's last child, so it may come after Permissions and
// SpeedLimits.
void SetOption(pugi::xml_node account, const std::wstring& name, const std::wstring& value) {
    pugi::xml_node option = Option(account, name);
    if (!option) return append_option(account, utf8(name).c_str(), value);
    set_text(option, value);
}

bool OptionOn(pugi::xml_node account, const std::wstring& name) { return OptionText(account, name) == L"1"; }

std::vector<std::wstring> Directories(pugi::xml_node account) {
    return first_attributes(account.child("Permissions"), "Permission");
}

pugi::xml_node Directory(pugi::xml_node account, const std::wstring& dir) {
    return child_with(account.child("Permissions"), "Permission", "Dir", utf8(dir));
}

bool DirectoryListed(pugi::xml_node account, const std::wstring& dir) {
    return listed_ignoring_case(Directories(account), dir);
}

// Leaves the chosen entry as the one home. An unlisted directory returns before any flag is
// cleared, so the account keeps the home it had. Entries that are not home are skipped, so they
// gain no IsHome option they lacked.
void SetHomeDirectory(pugi::xml_node account, const std::wstring& dir) {
    pugi::xml_node chosen = Directory(account, dir);
    if (!chosen) return;
    for (pugi::xml_node entry : account.child("Permissions").children("Permission"))
        if (entry != chosen && OptionOn(entry, L"IsHome")) SetOption(entry, L"IsHome", L"0");
    SetOption(chosen, L"IsHome", L"1");
}

// False when the directory is not listed in exactly this spelling; the document is then unchanged.
bool RemoveDirectoryEntry(pugi::xml_node account, const std::wstring& dir) {
    pugi::xml_node entry = Directory(account, dir);
    return entry && entry.parent().remove_child(entry);
}

std::wstring SpeedLimit(pugi::xml_node account, const char* attribute) {
    return wide(account.child("SpeedLimits").attribute(attribute).value());
}

// Creates the element and the attribute as needed, so it also serves accounts written without
// speed limits.
void SetSpeedLimit(pugi::xml_node account, const char* attribute, const std::wstring& value) {
    pugi::xml_node limits = account.child("SpeedLimits");
    if (!limits) limits = account.append_child("SpeedLimits");
    pugi::xml_attribute slot = limits.attribute(attribute);
    if (!slot) slot = limits.append_attribute(attribute);
    slot.set_value(utf8(value).c_str());
}

// Changes the document alone: the caller checks UserExists beforehand and calls Save afterwards.
// The password must already be a digest. A null group writes no Group option, an empty one writes
// an option without text.
pugi::xml_node AppendUser(SettingsFile& file, const std::wstring& name, const std::wstring& password_digest,
                          const std::wstring* group, const std::wstring& home, HomeRights rights) {
    pugi::xml_node user = file.Section("Users").append_child("User");
    user.append_attribute("Name").set_value(utf8(name).c_str());
    append_option(user, "Pass", password_digest);
    if (group) append_option(user, "Group", *group);
    append_option(user, "Enabled", L"1");
    append_option(user, "Bypass server userlimit", L"0");
    append_option(user, "User Limit", L"0");
    append_option(user, "IP Limit", L"0");
    const bool r = rights.read, w = rights.write, d = rights.remove;
    // In the order of kRights, so appending and creating directories follow write, and listing and
    // subdirectories follow read. With read alone, FileRead, DirList, DirSubdirs, IsHome and
    // AutoCreate are 1 and the other five 0.
    const bool home_rights[10] = {r, w, d, w, w, d, r, r, true, true};
    user.append_child("Permissions");
    append_directory(user, home, home_rights);
    append_speed_limits(user, "0", "0");
    return user;
}

// Throws when the file has no Groups section, although GroupNames accepts that; the section is not
// created here.
pugi::xml_node AppendGroup(SettingsFile& file, const std::wstring& name, bool enabled) {
    pugi::xml_node group = file.Section("Groups").append_child("Group");
    group.append_attribute("Name").set_value(utf8(name).c_str());
    append_option(group, "Enabled", enabled ? L"1" : L"0");
    append_option(group, "Bypass server userlimit", L"0");
    append_option(group, "User Limit", L"0");
    append_option(group, "IP Limit", L"0");
    group.append_child("Permissions");
    // Both directions without a limit of the group's own.
    append_speed_limits(group, "1", "1");
    return group;
}

pugi::xml_node AppendDirectory(pugi::xml_node account, const std::wstring& dir) {
    // Reading and listing are on, changes are off. has_home runs before the entry is added, so an
    // account's first directory becomes its home and later ones do not displace it.
    const bool rights[10] = {true, false, false, false, false, false, true, true, !has_home(account), true};
    return append_directory(account, dir, rights);
}

// Gives the MD5 of the password as 32 lower-case hex digits. The text is converted with the
// system's ANSI code page, not UTF-8 as elsewhere here, which changes the digest of passwords with
// non-ASCII letters.
std::wstring PasswordDigest(const std::wstring& password) {
    const std::string bytes = panel::ToCodePage(password, CP_ACP);
    md5_context context;
    md5_init(&context);
    md5_update(&context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    uint8_t digest[16];
    md5_final(digest, &context);
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring out;
    for (uint8_t byte : digest) {
        // High half first, so the byte 0x3f adds "3f" and 0x05 keeps its leading zero.
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

std::wstring WithoutTrailingBackslash(std::wstring dir) {
    if (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    return dir;
}

// Accepts CR, LF and CRLF, the pair counting as one break. "a\r\n\r\nb" gives "a", "" and "b"; a
// break at the very end adds no further empty line, so "a\r\n" gives "a" alone.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wstring line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' || text[i] == L'\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The last line gets a line end too, which SplitLines drops again, so splitting the result returns
// the same lines.
std::wstring JoinLines(const std::vector<std::wstring>& lines) {
    std::wstring out;
    for (const std::wstring& line : lines) out += line + L"\r\n";
    return out;
}

}  // namespace ftp
