/*
 * Gathers what one tool run was given and what it wrote, and stores it as a numbered file. The
 * constructor takes the command line and settles the bench folder; input, note, out and err add to
 * the state while the tool works. finish turns all of it into length-prefixed fields and has to
 * come last, as later output would be missing from the record.
 */
#include "standins/tools/call_record.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

namespace standin {

std::string Utf8(const std::wstring& text) {
    // The conversion call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    // The first call measures and the second fills. The length is passed without a terminator, so
    // out gets no trailing zero and zeros inside the text survive.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::optional<std::string> ReadWholeFile(const std::wstring& path) {
    // Full sharing lets the file be read while another process still has it open for writing or
    // deletion.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string out;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    CloseHandle(f);
    return out;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    // A write that stores fewer bytes than asked counts as a failure too.
    bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) && wrote == bytes.size();
    CloseHandle(f);
    return ok;
}

std::wstring ToolFolder() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

namespace {

void write_std(DWORD which, const std::string& text) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || text.empty()) return;
    DWORD wrote = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

}  // namespace

CallRecord::CallRecord(std::string tool) : tool_(std::move(tool)) {
    command_line_ = Utf8(GetCommandLineW());
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; argv && i < count; ++i) arguments_.push_back(Utf8(argv[i]));
    if (argv) LocalFree(argv);
    wchar_t value[MAX_PATH * 2] = {};
    DWORD n = GetEnvironmentVariableW(L"VANTORA_TOOL_BENCH", value, MAX_PATH * 2);
    // n is 0 for an unset variable and the needed size when the value does not fit, so both cases
    // fall back to the folder beside the tool.
    bench_ = n > 0 && n < MAX_PATH * 2 ? Utf8(value) : Utf8(ToolFolder() + L"tool-bench");
    while (!bench_.empty() && bench_.back() == '\\') bench_.pop_back();
}

const std::string& CallRecord::input() {
    if (!input_) {
        // Set before the read, so a second call does not read again, and finish writes a stdin
        // field, even an empty one, once a tool has asked for input.
        input_ = std::string();
        HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
        DWORD type = h && h != INVALID_HANDLE_VALUE ? GetFileType(h) : FILE_TYPE_UNKNOWN;
        // A console would wait for typing that never comes.
        if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
            char buffer[65536];
            DWORD got = 0;
            while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) input_->append(buffer, got);
        }
    }
    return *input_;
}

void CallRecord::out(const std::string& text) {
    // Recorded apart from the write, so the text is in the record even when the process has no
    // usable output handle.
    fields_.emplace_back("stdout", text);
    write_std(STD_OUTPUT_HANDLE, text);
}

void CallRecord::err(const std::string& text) {
    fields_.emplace_back("stderr", text);
    write_std(STD_ERROR_HANDLE, text);
}

std::optional<std::pair<std::string, std::string>> CallRecord::answer() const {
    auto text = ReadWholeFile(Wide(bench_ + "\\answers\\" + tool_ + ".txt"));
    if (!text) return std::nullopt;
    std::size_t end = text->find('\n');
    // Without a line break end is npos and the whole file is the code. "1\r\nfailed" gives the
    // code "1" and the text "failed".
    std::string code = text->substr(0, end);
    if (!code.empty() && code.back() == '\r') code.pop_back();
    return std::make_pair(code, end == std::string::npos ? std::string() : text->substr(end + 1));
}

int CallRecord::finish(int code) {
    std::string record;
    auto field = [&record](const std::string& name, const std::string& bytes) {
        // The length counts bytes, so a value may itself hold line breaks: the argument "-c"
        // becomes "arg 2\n-c\n".
        record += name + " " + std::to_string(bytes.size()) + "\n" + bytes + "\n";
    };
    field("tool", tool_);
    field("cmdline", command_line_);
    for (const std::string& a : arguments_) field("arg", a);
    wchar_t cwd[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, cwd);
    field("cwd", Utf8(cwd));
    if (input_) field("stdin", *input_);
    for (const auto& [name, bytes] : fields_) field(name, bytes);
    field("exit", std::to_string(code));

    const std::wstring folder = Wide(bench_) + L"\\calls";
    // CreateDirectoryW makes one level at a time, so the bench folder comes before "calls"; when
    // they exist already the calls fail and the result is ignored.
    CreateDirectoryW(Wide(bench_).c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    // Tools of one test may run side by side: each takes the first free
    // number, and CREATE_NEW makes sure no two take the same.
    for (int number = 1; number < 100000; ++number) {
        wchar_t name[32];
        std::swprintf(name, 32, L"\\%06d.call", number);
        std::wstring path = folder + name;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) continue;
        DWORD wrote = 0;
        WriteFile(f, record.data(), static_cast<DWORD>(record.size()), &wrote, nullptr);
        CloseHandle(f);
        break;
    }
    return code;
}

}  // namespace standin
