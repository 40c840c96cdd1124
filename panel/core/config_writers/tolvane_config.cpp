#include "panel/core/config_writers/tolvane_config.h"

#include <windows.h>

#include <cstring>

#include "common/text/ini_lines.h"
#include "panel/core/config_writers/config_value_check.h"

namespace panel {

namespace {

struct KeyPath {
    const char* section;
    const char* key;
    const char* path;  // after the installation folder
};

const KeyPath kPaths[] = {
    {"General", "mailqueue", "QUEUE"},
    {"General", "smtpqueue", "QUEUE"},
    {"General", "newmail_path", "MAIL\\~N"},
    {"Tolvane", "failfile", "Tolvane\\FAILURE.TOL"},
    {"Tolvane", "confirmfile", "Tolvane\\CONFIRM.TOL"},
    {"Tolvane", "synfile", "Tolvane\\SYNONYM.TOL"},
    {"Tolvane", "aliasfile", "Tolvane\\ALIAS.TOL"},
    {"Tolvane", "listfile", "Tolvane\\LISTS.TOL"},
    {"Tolvane", "logfile", "Logs\\Core\\~y-~m-~d.log"},
    {"Tolvane", "scratch", "Scratch"},
    {"TolvaneC", "logfile", "Logs\\TolvaneC\\~y-~m-~d.log"},
    {"TolvaneC", "Session_logging", "Sessions\\TolvaneC\\"},
    {"TolvaneC", "scratch", "Scratch"},
    {"TolvaneC", "failfile", "Tolvane\\FAILURE.TOL"},
    // A log file name ends ".log" like every other one.
    {"TolvaneE", "logfile", "Logs\\TolvaneE\\~y-~m-~d.log"},
    {"TolvaneE", "Session_logging", "Sessions\\TolvaneE\\"},
    {"TolvaneD", "Session_logging", "Sessions\\TolvaneD\\"},
    {"TolvaneD", "scratch", "Scratch\\TolvaneD"},
    {"TolvaneS", "logfile", "Logs\\TolvaneS\\~y-~m-~d.log"},
    {"TolvaneS", "Auth_File", "smtp"},
    {"TolvaneS", "Session_logging", "Sessions\\TolvaneS\\"},
    {"TolvaneP", "logfile", "Logs\\TolvaneP\\~y-~m-~d.log"},
    {"TolvaneP", "Session_logging", "Sessions\\TolvaneP\\"},
    {"TolvaneP", "Scratch", "Scratch\\TolvaneP"},
    {"Quillon", "Helpfile", "Tolvane\\QUILLON.HLP"},
    {"Quillon", "Lookupfile", "Tolvane\\QUILLON.LKP"},
    {"Quillon", "Send_dir", "Tolvane\\SENDABLE"},
    {"Quillon", "Logfile", "Logs\\Quillon\\~y-~m-~d.LOG"},
    {"Quillon", "Notify", "Tolvane\\TMP"},
    {"TolvaneH", "logfile", "Logs\\TolvaneH\\~y-~m-~d.log"},
    {"TolvaneI", "Scratch", "Scratch\\TolvaneI"},
    {"TolvaneI", "logfile", "Logs\\TolvaneI\\~y-~m-~d.log"},
    {"TolvaneI", "Session_logging", "Sessions\\TolvaneI\\"},
    {"TolvaneB", "Scratch", "Scratch\\TolvaneB"},
    {"TolvaneB", "logfile", "Logs\\TolvaneB\\~y-~m-~d.log"},
    {"TolvaneB", "Session_logging", "Sessions\\TolvaneB\\"},
};

constexpr const char* kCrLf = "\r\n";

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n" or empty for an unended last line
};

class IniLines {
public:
    explicit IniLines(const std::string& original) {
        size_t start = 0;
        if (original.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            bom_ = original.substr(0, 3);
            start = 3;
        }
        while (start < original.size()) {
            size_t lf = original.find('\n', start);
            Line line;
            if (lf == std::string::npos) {
                line.text = original.substr(start);
                start = original.size();
            } else {
                line.text = original.substr(start, lf - start);
                line.end = "\n";
                start = lf + 1;
                if (!line.text.empty() && line.text.back() == '\r') {
                    line.text.pop_back();
                    line.end = kCrLf;
                }
            }
            lines_.push_back(std::move(line));
        }
    }

    std::string text() const {
        std::string out = bom_;
        for (const Line& line : lines_) out += line.text + line.end;
        return out;
    }

    // A header is a line that starts with '[' and holds ']', as the core
    // reads it.
    static bool is_header(const std::string& text) { return !text.empty() && text[0] == '[' && text.find(']') != std::string::npos; }

    static bool is_header_of(const std::string& text, const char* section) {
        if (!is_header(text)) return false;
        std::string name = text.substr(1, text.rfind(']') - 1);
        return _stricmp(name.c_str(), section) == 0;
    }

    // Index of the section's header, or -1.
    long find_section(const char* section) const {
        for (size_t i = 0; i < lines_.size(); ++i)
            if (is_header_of(lines_[i].text, section)) return static_cast<long>(i);
        return -1;
    }

    size_t section_end(size_t header) const {
        size_t i = header + 1;
        while (i < lines_.size() && !is_header(lines_[i].text)) ++i;
        return i;
    }

    // A missing section goes at the end of the file, after an empty line.
    size_t ensure_section(const char* section) {
        long at = find_section(section);
        if (at >= 0) return static_cast<size_t>(at);
        if (!lines_.empty()) {
            if (lines_.back().end.empty()) lines_.back().end = kCrLf;
            if (!lines_.back().text.empty()) lines_.push_back({"", kCrLf});
        }
        lines_.push_back({"[" + std::string(section) + "]", kCrLf});
        return lines_.size() - 1;
    }

    void set_key(const char* section, const char* key, const std::string& value) {
        const size_t header = ensure_section(section);
        const size_t end = section_end(header);
        size_t last_filled = header;
        for (size_t i = header + 1; i < end; ++i) {
            char k[kIniLineLength], v[kIniLineLength];
            if (!lines_[i].text.empty()) last_filled = i;
            if (!split_ini_line(lines_[i].text.c_str(), k, v, ':') || _stricmp(k, key) != 0) continue;
            if (value != v) {
                lines_[i].text = std::string(key) + ": " + value;
                if (lines_[i].end.empty()) lines_[i].end = kCrLf;
            }
            return;
        }
        if (lines_[last_filled].end.empty()) lines_[last_filled].end = kCrLf;
        lines_.insert(lines_.begin() + last_filled + 1, Line{std::string(key) + ": " + value, kCrLf});
    }

    // Replaces the lines [from, to) by the given ones.
    void replace(size_t from, size_t to, const std::vector<std::string>& texts) {
        std::vector<Line> fresh;
        for (const std::string& t : texts) fresh.push_back({t, kCrLf});
        // An unended last line that stays gets its end before anything follows it.
        lines_.erase(lines_.begin() + from, lines_.begin() + to);
        lines_.insert(lines_.begin() + from, fresh.begin(), fresh.end());
    }

    std::vector<Line>& lines() { return lines_; }

private:
    std::string bom_;
    std::vector<Line> lines_;
};

// A module line names a DLL or a drive path (the case of "dll" as the
// module list has always been written).
bool is_module_line(const std::string& text) {
    return text.find(":\\") != std::string::npos || text.find("DLL") != std::string::npos ||
           text.find("dll") != std::string::npos;
}

// The core reads lines of at most 179 characters and cuts a value at '#'.
void check_ini_line(const std::string& setting, const std::string& line, const std::string& value) {
    check_config_value(setting, value, ValueShape::Quoted);
    if (value.find('#') != std::string::npos)
        RefuseConfigValue(setting, value, L"wert_raute", L"holds '#'");
    if (line.size() >= static_cast<size_t>(kIniLineLength))
        RefuseConfigValue(setting, value, L"wert_zu_lang", L"makes a line longer than %1 characters",
                          std::to_string(kIniLineLength - 1));
}

// A mail domain is one word the core can split off at its colon.
void check_domain(const std::string& setting, const std::string& domain) {
    check_config_value(setting, domain, ValueShape::Word);
    if (domain.empty() || domain.find_first_of(":#[]") != std::string::npos)
        RefuseConfigValue(setting, domain, L"wert_keine_domain", L"is not a mail domain");
    check_ini_line(setting, domain + " : " + domain, domain);
}

}  // namespace

std::string rewrite_tolvane_ini(const std::string& original, const TolvaneConfigSettings& s) {
    check_domain("mail_settings.hostname", s.hostname);
    for (const std::string& domain : s.domains) check_domain("mail_domains.domain", domain);

    IniLines ini(original);
    check_ini_line("mail_settings.hostname", "myname: " + s.hostname, s.hostname);
    ini.set_key("General", "myname", s.hostname);
    // The mailbox path is a template in which "~" starts an escape, and an
    // 8.3 folder name holds one ("VANTOR~1"): there it is written "~~".
    std::string template_folder;
    for (char c : s.folder) template_folder += c == '~' ? std::string("~~") : std::string(1, c);
    for (const KeyPath& entry : kPaths) {
        const std::string value = (std::strcmp(entry.key, "newmail_path") == 0 ? template_folder : s.folder) + entry.path;
        check_ini_line("the mail server's folder", std::string(entry.key) + ": " + value, value);
        ini.set_key(entry.section, entry.key, value);
    }

    // [Protocols]: the module lines right under the header are the panel's.
    std::vector<std::string> modules;
    if (s.smtp == "1") {
        modules.push_back(s.folder + "tolvanes.dll");
        modules.push_back(s.folder + "tolvanee.dll");
    }
    if (s.pop3 == "1") modules.push_back(s.folder + "tolvanep.dll");
    if (s.imap == "1") modules.push_back(s.folder + "tolvanei.dll");
    {
        size_t header = ini.ensure_section("Protocols");
        size_t end = header + 1;
        auto& lines = ini.lines();
        while (end < lines.size() && is_module_line(lines[end].text)) ++end;
        if (lines[header].end.empty()) lines[header].end = kCrLf;
        ini.replace(header + 1, end, modules);
    }

    // [Domains]: rebuilt whole: the host name, the domains, one empty line.
    {
        size_t header = ini.ensure_section("Domains");
        auto& lines = ini.lines();
        if (lines[header].end.empty()) lines[header].end = kCrLf;
        // Each domain once: the host name is also the first row of the
        // domains, and the core compares domains without case.
        std::vector<std::string> domains{s.hostname + " : " + s.hostname};
        std::vector<std::string> seen{s.hostname};
        for (auto it = s.domains.rbegin(); it != s.domains.rend(); ++it) {
            bool again = false;
            for (const std::string& earlier : seen) again = again || lstrcmpiA(earlier.c_str(), it->c_str()) == 0;
            if (again) continue;
            seen.push_back(*it);
            domains.push_back(*it + " : " + *it);
        }
        domains.emplace_back();
        ini.replace(header + 1, ini.section_end(header), domains);
    }
    return ini.text();
}

}  // namespace panel
