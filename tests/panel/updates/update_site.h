// The update tests' download server: update_site.py run by the host's
// python3 (under Wine's drive Z:) on a folder of this build tree, which the
// test fills with archive folders before the start and with updates.xml at
// any time.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace paneltest {

struct ListedUpdate {
    std::string program, version, url, extra, sha256;
};

class UpdateSite {
public:
    UpdateSite() {
        static std::atomic<int> counter{0};
        name_ = "site-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        testsupport::remove_tree(dir());
        CreateDirectoryA(dir().c_str(), nullptr);
    }
    ~UpdateSite() {
        DeleteFileA(port_file_win().c_str());
        DeleteFileA((port_file_win() + ".https").c_str());
        Sleep(300);  // the server sees its port file gone and ends
        testsupport::remove_tree(dir());
    }
    UpdateSite(const UpdateSite&) = delete;
    UpdateSite& operator=(const UpdateSite&) = delete;

    std::string dir() const { return std::string(UPDATE_SITE_WIN) + "\\" + name_; }
    // The folder whose files become archive <name>.7z (created here).
    std::string archive_folder(const std::string& archive) const {
        std::string folder = dir() + "\\" + archive + ".7z.d";
        CreateDirectoryA(folder.c_str(), nullptr);
        return folder;
    }
    // Adds a file to an archive folder, making its sub-folders.
    void add_file(const std::string& archive, const std::string& relative, const std::string& bytes) const {
        std::string path = archive_folder(archive) + "\\" + relative;
        for (size_t at = path.find('\\', dir().size() + 1); at != std::string::npos; at = path.find('\\', at + 1))
            CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
        testsupport::write_file(path, bytes);
    }
    // Packs the archives and starts serving; false when the server did not come up.
    bool start() {
        std::string command = std::string("\"") + PYTHON_WIN + "\" " + UPDATE_SITE_SCRIPT + " " + UPDATE_SITE_UNIX +
                              "/" + name_ + " " + UPDATE_SITE_UNIX + "/" + name_ + ".port";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
        // Wine starts a Linux program without Windows handles worth closing
        // (the thread handle may even name one of ours).
        if (pi.hProcess) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        for (int i = 0; i < 1200 && port_.empty(); ++i) {
            Sleep(50);
            port_ = testsupport::read_file(port_file_win());
        }
        return !port_.empty();
    }
    // Asks, before start(), for the files over HTTPS as well, from a
    // server with a self-signed certificate.
    void serve_https_too() const { testsupport::write_file(dir() + "\\https", "1"); }
    // The HTTPS address of a file; empty when that server is not up.
    std::string https_url(const std::string& file) const {
        const std::string port = testsupport::read_file(port_file_win() + ".https");
        return port.empty() ? std::string() : "https://127.0.0.1:" + port + "/" + file;
    }
    std::string port() const { return port_; }
    std::string base_url() const { return "http://127.0.0.1:" + port_ + "/"; }
    std::string url(const std::string& file) const { return base_url() + file; }
    std::string sha256(const std::string& archive) const {
        return testsupport::read_file(dir() + "\\" + archive + ".7z.sha256");
    }
    std::string file(const std::string& name) const { return dir() + "\\" + name; }
    void write_list(const std::vector<ListedUpdate>& entries) const {
        std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<updates>\n";
        for (const ListedUpdate& e : entries) {
            xml += "  <software><program>" + e.program + "</program><version>" + e.version + "</version><url>" +
                   e.url + "</url><extra>" + e.extra + "</extra>";
            if (!e.sha256.empty()) xml += "<sha256>" + e.sha256 + "</sha256>";
            xml += "</software>\n";
        }
        testsupport::write_file(file("updates.xml"), xml + "</updates>\n");
    }
    // One line per request: "<path> <proxy|direct> <User-Agent>".
    std::string log() const { return testsupport::read_file(file("requests.log")); }

private:
    std::string port_file_win() const { return std::string(UPDATE_SITE_WIN) + "\\" + name_ + ".port"; }
    std::string name_;
    std::string port_;
};

}  // namespace paneltest
