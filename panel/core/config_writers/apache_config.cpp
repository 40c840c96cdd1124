#include "panel/core/config_writers/apache_config.h"

#include <algorithm>
#include <cctype>

#include "panel/core/config_writers/config_value_check.h"

namespace panel {

namespace {

const char* const kHeader[] = {
    "# Auto generated Vantora GUI-specific config-file",
    "# Do not edit by hand, settings are overwritten next time you use the GUI",
};

bool contains_word_nocase(const std::string& text, const std::string& word) {
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                          [](char a, char b) { return std::tolower((unsigned char)a) == std::tolower((unsigned char)b); });
    return it != text.end();
}

class Lines {
public:
    Lines& operator<<(const std::string& line) {
        text_ += line;
        text_ += "\r\n";
        return *this;
    }
    void blank(int count = 1) {
        while (count-- > 0) text_ += "\r\n";
    }
    void header() {
        for (const char* line : kHeader) *this << line;
    }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// Every value passes here on its way into a file.
class Values {
public:
    // A path or document between double quotes. A trailing backslash would
    // escape the closing quote, so it is written as a slash (the same folder
    // to the web server).
    // Apache reads "\\" inside quotes as one backslash, so a run of them
    // (the start of a UNC path) is written doubled to arrive whole.
    std::string quoted(const std::string& setting, const std::string& value) const {
        check_config_value(setting, value, ValueShape::Quoted);
        std::string text = value;
        if (!text.empty() && text.back() == '\\') text.back() = '/';
        std::string out = "\"";
        for (std::size_t i = 0; i < text.size();) {
            std::size_t run = 0;
            while (i + run < text.size() && text[i + run] == '\\') ++run;
            if (run == 0) {
                out += text[i++];
                continue;
            }
            out.append(run >= 2 ? run * 2 : 1, '\\');
            i += run;
        }
        return out + "\"";
    }
    const std::string& word(const std::string& setting, const std::string& value) const {
        check_config_value(setting, value, ValueShape::Word);
        return value;
    }
    const std::string& words(const std::string& setting, const std::string& value) const {
        check_config_value(setting, value, ValueShape::Words);
        return value;
    }
    const std::string& name(const std::string& setting, const std::string& value) const {
        check_config_value(setting, value, ValueShape::Name);
        return value;
    }
    const std::string& number(const std::string& setting, const std::string& value) const {
        check_config_value(setting, value, ValueShape::Number);
        return value;
    }
};

const Values v;

// The stored options of a host, or FollowSymLinks when none are stored; with
// a script add-on installed, ExecCGI is added in the form the stored options
// use (Apache refuses a mix of "+x" and plain names).
std::string options_line(const std::string& setting, const std::string& stored, bool cgi) {
    if (stored.empty()) return std::string("    Options FollowSymLinks ") + (cgi ? "ExecCGI" : "");
    std::string options = v.words(setting, stored);
    if (cgi && !contains_word_nocase(options, "ExecCGI")) {
        bool signed_form = options.find_first_of("+-") != std::string::npos;
        options += signed_form ? " +ExecCGI" : " ExecCGI";
    }
    return "    Options " + options;
}

std::string allow_override_line(const std::string& setting, const std::string& stored) {
    return "    AllowOverride " + (stored.empty() ? std::string("AuthConfig FileInfo") : v.words(setting, stored));
}

void log_block(Lines& out, const std::string& prefix, const std::string& accesslog, const std::string& access_loglevel) {
    out << "<IfModule log_config_module>";
    out << "   LogFormat \"%h %l %u %t \\\"%r\\\" %>s %b \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\"\" combined";
    out << "   LogFormat \"%h %l %u %t \\\"%r\\\" %>s %b\" common";
    out.blank();
    out << "   <IfModule logio_module>";
    out << "      LogFormat \"%h %l %u %t \\\"%r\\\" %>s %b \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\" %I %O\" combinedio";
    out << "   </IfModule>";
    out.blank();
    out << "   CustomLog " + v.quoted(prefix + "accesslog", accesslog) + " " + v.word(prefix + "access_loglevel", access_loglevel);
    out.blank();
    out << "</IfModule>";
}

// "default", and an empty setting, leave the server's own page.
void error_documents(Lines& out, const std::string& prefix, const std::string (&pages)[4]) {
    static const char* const codes[] = {"404", "401", "403", "500"};
    for (int i = 0; i < 4; ++i) {
        if (pages[i].empty() || pages[i] == "default") continue;
        out << std::string("ErrorDocument ") + codes[i] + " " + v.quoted(prefix + codes[i] + "_page", pages[i]);
    }
}

// Further directives of a host, as the administrator typed them: any number
// of lines whose sections are closed where they are opened, and nothing
// that closes or opens a host block.
std::string further_directives(const std::string& setting, const std::string& text) {
    check_directive_lines(setting, text);
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines += "\r\n";
        } else if (text[i] == '\n') {
            lines += "\r\n";
        } else {
            lines += text[i];
        }
    }
    return lines;
}

std::string general_conf(const ApacheSettings& s, bool cgi) {
    Lines out;
    out.header();
    out.blank();
    out << "ServerName " + v.name("servername", s.servername);
    out.blank();
    out << "ServerRoot " + v.quoted("serverroot", s.serverroot);
    out.blank();
    const std::string listen = s.apache_localhost == "1" ? "Listen 127.0.0.1:" : "Listen ";
    out << listen + v.number("port", s.port);
    if (s.apache_ssl == "1") out << listen + v.number("sslport", s.sslport);
    out.blank();
    const std::string docroot = v.quoted("docroot", s.docroot);
    out << "DocumentRoot " + docroot;
    out.blank();
    out << "<Directory " + docroot + ">";
    out << allow_override_line("allowoverride", s.allowoverride);
    out << options_line("options", s.options, cgi);
    out << "    Order deny,allow";
    out << "   Allow from all";
    out << "</Directory>";
    out.blank();
    // Access files (.htaccess, .htpasswd) are never served.
    out << "<FilesMatch \"^\\.ht\">";
    out << "    Order allow,deny";
    out << "    Deny from all";
    out << "</FilesMatch>";
    out.blank();
    const std::string tool = v.quoted("the panel's folder", s.short_folder + "phpMyAdmin");
    out << "Alias /phpmyadmin " + tool;
    out << "Alias /phpMyAdmin " + tool;
    out << "<Directory " + tool + ">";
    out << "   AllowOverride AuthConfig";
    out << "   Order deny,allow";
    out << (s.phpmyadmin_localhost == "1" ? "   Allow from 127.0.0.1" : "   Allow from all");
    out << "</Directory>";
    out.blank();
    out << "ErrorLog " + v.quoted("errorlog", s.errorlog);
    out << "LogLevel " + v.words("error_loglevel", s.error_loglevel);
    out.blank();
    log_block(out, "", s.accesslog, s.access_loglevel);
    out.blank();
    error_documents(out, "", {s.page404, s.page401, s.page403, s.page500});
    out.blank();
    out << (s.KeepAliveOn == "1" ? "KeepAlive On" : "KeepAlive Off");
    out << "KeepAliveTimeout " + v.number("KeepAliveDelay", s.KeepAliveDelay);
    out.blank();
    if (cgi) {
        out << "<IfModule mime_module>";
        if (s.python_install == "1") out << "    AddHandler cgi-script .py";
        if (s.perl_install == "1") {
            out << "    AddHandler cgi-script .cgi";
            out << "    AddHandler cgi-script .pl";
        }
        out << "</IfModule>";
    }
    out.blank();
    out << "<IfModule mpm_winnt.c>";
    out << "   ThreadsPerChild  " + v.number("ThreadsPerChild", s.ThreadsPerChild);
    out << "   MaxRequestsPerChild " + v.number("MaxRequestsPerChild", s.MaxRequestsPerChild);
    out << "</IfModule>";
    // The main server's further directives, inherited by every host.
    if (!s.weitere.empty()) {
        out.blank();
        out << further_directives("weitere", s.weitere);
    }
    return out.take();
}

void virtual_host(Lines& out, const ApacheVirtualHost& h, size_t index, bool cgi) {
    const std::string p = "vhost " + std::to_string(index + 1) + " ";
    const std::string address = v.word(p + "hostip", h.hostip);
    out << "<VirtualHost " + address + (h.port.empty() ? "" : ":" + v.number(p + "port", h.port)) + ">";
    if (h.ssl == "1") {
        out.blank();
        out << "SSLEngine On";
        out << "SSLCertificateFile " + v.quoted(p + "ssl_certfile", h.ssl_certfile);
        out << "SSLCertificateKeyFile " + v.quoted(p + "ssl_keyfile", h.ssl_keyfile);
        if (h.ssl_chain.size() > 3) out << "SSLCertificateChainFile " + v.quoted(p + "ssl_chain", h.ssl_chain);
        out.blank();
    }
    const std::string docroot = v.quoted(p + "docroot", h.docroot);
    out << "   ServerName " + v.name(p + "servername", h.servername);
    out << "   DocumentRoot " + docroot;
    if (!h.serveralias.empty()) out << "   ServerAlias " + v.words(p + "serveralias", h.serveralias);
    out << "   <Directory " + docroot + ">";
    out << allow_override_line(p + "allowoverride", h.allowoverride);
    out << options_line(p + "options", h.options, cgi);
    out << "   </Directory>";
    if (!h.weitere.empty()) {
        out.blank();
        out << further_directives(p + "weitere", h.weitere);
        out.blank();
    }
    out.blank();
    out << (h.KeepAliveOn == "1" ? "KeepAlive On" : "KeepAlive Off");
    // A host stored without a time takes the main server's.
    if (!h.KeepAliveDelay.empty()) out << "KeepAliveTimeout " + v.number(p + "KeepAliveDelay", h.KeepAliveDelay);
    out.blank(2);
    out << "ErrorLog " + v.quoted(p + "errorlog", h.errorlog);
    out << "LogLevel " + v.words(p + "error_loglevel", h.error_loglevel);
    out.blank();
    log_block(out, p, h.accesslog, h.access_loglevel);
    out.blank(2);
    error_documents(out, p + "e", {h.e404_page, h.e401_page, h.e403_page, h.e500_page});
    out.blank();
    out << "</VirtualHost>";
}

std::string vhosts_conf(const ApacheSettings& s, bool cgi) {
    Lines out;
    out.header();
    out.blank(2);
    out << "# Default VHost based on Main-Settings";
    out << "<VirtualHost *:" + v.number("port", s.port) + ">";
    out << "   ServerName " + v.name("servername", s.servername);
    const std::string docroot = v.quoted("docroot", s.docroot);
    out << "   DocumentRoot " + docroot;
    out << "   <Directory " + docroot + ">";
    out << allow_override_line("allowoverride", s.allowoverride);
    out << options_line("options", s.options, cgi);
    out << "   </Directory>";
    out << "</VirtualHost>";
    out.blank();
    for (size_t i = 0; i < s.hosts.size(); ++i) virtual_host(out, s.hosts[i], i, cgi);
    return out.take();
}

std::string ssl_conf(const ApacheSettings& s, bool cgi) {
    if (s.apache_ssl != "1") return {};
    Lines out;
    out.header();
    out.blank(2);
    out << "<VirtualHost *:" + v.number("sslport", s.sslport) + ">";
    out << "SSLEngine On";
    out.blank();
    out << "SSLCertificateFile " + v.quoted("ssl_certfile", s.ssl_certfile);
    out << "SSLCertificateKeyFile " + v.quoted("ssl_keyfile", s.ssl_keyfile);
    if (s.ssl_chain.size() > 4) out << "SSLCertificateChainFile " + v.quoted("ssl_chain", s.ssl_chain);
    out.blank();
    out << "ServerName " + v.name("servername", s.servername);
    const std::string docroot = v.quoted("docroot", s.docroot);
    out << "DocumentRoot " + docroot;
    out << "   <Directory " + docroot + ">";
    out << allow_override_line("allowoverride", s.allowoverride);
    out << options_line("options", s.options, cgi);
    out << "   </Directory>";
    if (!s.weitere_ssl.empty()) {
        out.blank();
        out << further_directives("weitere_ssl", s.weitere_ssl);
    }
    out << "</VirtualHost>";
    return out.take();
}

}  // namespace

ApacheConfigFiles render_apache_config(const ApacheSettings& settings) {
    const bool cgi = settings.python_install == "1" || settings.perl_install == "1";
    return {general_conf(settings, cgi), vhosts_conf(settings, cgi), ssl_conf(settings, cgi)};
}

}  // namespace panel
