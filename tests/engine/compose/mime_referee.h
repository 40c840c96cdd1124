// Runs the host's python3 (under Wine's drive Z:) on a message file and
// reads back what Python's email package made of it.
#pragma once

#include <windows.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace mimereferee {

struct Part {
    std::string type, filename, payload;  // payload: the decoded bytes
};

struct Verdict {
    bool ran = false;
    int defects = -1;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<Part> parts;
    std::string header(const std::string& name) const {
        for (const auto& h : headers)
            if (_stricmp(h.first.c_str(), name.c_str()) == 0) return h.second;
        return "";
    }
};

inline std::string unhex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Copies the message into the referee folder and asks Python about it.
inline Verdict judge(const std::string& message_path, const std::string& tag) {
    Verdict v;
    std::string name = tag + "-" + std::to_string(GetCurrentProcessId());
    std::string copy_win = std::string(REFEREE_DIR_WIN) + "\\" + name + ".eml";
    std::string out_win = std::string(REFEREE_DIR_WIN) + "\\" + name + ".out";
    DeleteFileA(out_win.c_str());
    if (!CopyFileA(message_path.c_str(), copy_win.c_str(), FALSE)) return v;
    std::string command = std::string("\"") + PYTHON_WIN + "\" " + REFEREE_SCRIPT + " " + REFEREE_DIR_UNIX + "/" +
                          name + ".eml " + REFEREE_DIR_UNIX + "/" + name + ".out";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return v;
    // Wine starts a Linux program without Windows handles; only a real
    // process handle may be closed.
    if (pi.hProcess) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    std::string text;
    for (int i = 0; i < 1200 && text.empty(); ++i) {
        text = testsupport::read_file(out_win);
        if (text.empty()) Sleep(100);
    }
    if (text.empty()) return v;
    v.ran = true;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t')) fields.push_back(field);
        if (fields.size() == 2 && fields[0] == "defects") v.defects = std::stoi(fields[1]);
        if (fields.size() >= 2 && fields[0] == "header") v.headers.push_back({fields[1], fields.size() > 2 ? fields[2] : ""});
        if (fields.size() == 4 && fields[0] == "part") v.parts.push_back({fields[1], fields[2], unhex(fields[3])});
    }
    DeleteFileA(copy_win.c_str());
    DeleteFileA(out_win.c_str());
    return v;
}

}  // namespace mimereferee
