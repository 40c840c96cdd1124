#include "panel/core/download/http_download.h"

#include <windows.h>
#include <wininet.h>

#include <mutex>
#include <thread>
#include <vector>

namespace panel {

namespace {

constexpr UINT kWakeMessage = WM_APP + 0x124;
constexpr wchar_t kRelayClass[] = L"VantoraDownloadRelay";

std::wstring error_text(DWORD error) {
    wchar_t* text = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    HMODULE wininet = GetModuleHandleW(L"wininet.dll");
    if (error >= INTERNET_ERROR_BASE && error <= INTERNET_ERROR_LAST && wininet) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    FormatMessageW(flags, wininet, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = text ? text : std::wstring();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
    return out.empty() ? L"error " + std::to_wstring(error) : out + L" (" + std::to_wstring(error) + L")";
}

bool starts_with_nocase(const std::wstring& text, const wchar_t* prefix) {
    size_t n = wcslen(prefix);
    return text.size() >= n && CompareStringOrdinal(text.c_str(), static_cast<int>(n), prefix, static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool IsHttpsAddress(const std::wstring& url) { return starts_with_nocase(url, L"https://"); }

struct HttpDownload::Shared {
    std::mutex lock;
    HWND relay = nullptr;
    unsigned generation = 0;  // the download whose events still count
    bool busy = false;
    bool woken = false;  // a wake message is on its way
    bool progress_pending = false;
    std::uint64_t received = 0, total = 0;
    bool ended = false;
    std::wstring error;  // empty: the file is complete
    HINTERNET session = nullptr;  // open while the worker runs; closing it aborts the transfer
    std::thread worker;

    // On the worker: hands an event to the creating thread.
    void wake() {
        if (!woken && relay) {
            woken = true;
            PostMessageW(relay, kWakeMessage, 0, 0);
        }
    }
};

namespace {

LRESULT CALLBACK relay_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == kWakeMessage) {
        auto deliver = reinterpret_cast<void (*)(LONG_PTR)>(GetWindowLongPtrW(hwnd, 0));
        LONG_PTR owner = GetWindowLongPtrW(hwnd, sizeof(LONG_PTR));
        if (deliver && owner) deliver(owner);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

struct Job {
    std::wstring url, file, agent;
    ProxyChoice proxy;
};

void run_download(const std::shared_ptr<HttpDownload::Shared>& s, unsigned generation, const Job& job);

}  // namespace

HttpDownload::HttpDownload() : shared_(std::make_shared<Shared>()) {
    static const ATOM atom = [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = relay_proc;
        cls.cbWndExtra = 2 * sizeof(LONG_PTR);
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = kRelayClass;
        return RegisterClassExW(&cls);
    }();
    (void)atom;
    shared_->relay = CreateWindowExW(0, kRelayClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(shared_->relay, 0, reinterpret_cast<LONG_PTR>(+[](LONG_PTR self) {
                          reinterpret_cast<HttpDownload*>(self)->Deliver();
                      }));
    SetWindowLongPtrW(shared_->relay, sizeof(LONG_PTR), reinterpret_cast<LONG_PTR>(this));
}

HttpDownload::~HttpDownload() {
    Cancel();
    if (shared_->relay) DestroyWindow(shared_->relay);
}

void HttpDownload::Cancel() {
    std::thread worker;
    {
        std::lock_guard guard(shared_->lock);
        ++shared_->generation;
        shared_->busy = false;
        shared_->progress_pending = shared_->ended = false;
        if (shared_->session) {
            InternetCloseHandle(shared_->session);
            shared_->session = nullptr;
        }
        worker = std::move(shared_->worker);
    }
    if (worker.joinable()) worker.join();
}

bool HttpDownload::Busy() const {
    std::lock_guard guard(shared_->lock);
    return shared_->busy;
}

void HttpDownload::Start() {
    Cancel();
    std::lock_guard guard(shared_->lock);
    shared_->busy = true;
    const unsigned generation = shared_->generation;
    Job job{Url, FileName, UserAgent, Proxy};
    shared_->worker = std::thread([s = shared_, generation, job] { run_download(s, generation, job); });
}

void HttpDownload::Deliver() {
    bool progress = false, ended = false;
    std::uint64_t received = 0, total = 0;
    std::wstring error;
    std::thread finished;
    {
        std::lock_guard guard(shared_->lock);
        shared_->woken = false;
        progress = shared_->progress_pending;
        received = shared_->received;
        total = shared_->total;
        ended = shared_->ended;
        error = shared_->error;
        shared_->progress_pending = shared_->ended = false;
        if (ended) {
            shared_->busy = false;
            finished = std::move(shared_->worker);
        }
    }
    if (finished.joinable()) finished.join();  // it has nothing left to do but return
    if (progress && OnProgress) OnProgress(received, total);
    if (!ended) return;
    if (error.empty()) {
        if (OnDoneFile) OnDoneFile();
    } else if (OnError) {
        OnError(error);
    }
}

namespace {

void run_download(const std::shared_ptr<HttpDownload::Shared>& s, unsigned generation, const Job& job) {
    const std::wstring part = job.file + L".part";
    std::wstring error;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::uint64_t received = 0, total = 0;

    auto current = [&] { return s->generation == generation; };
    HINTERNET session = nullptr;
    HINTERNET request = nullptr;
    [&] {
        if (!starts_with_nocase(job.url, L"http://") && !starts_with_nocase(job.url, L"https://")) {
            error = L"not an HTTP address: " + job.url;
            return;
        }
        DWORD access = INTERNET_OPEN_TYPE_PRECONFIG;
        const wchar_t* proxy = nullptr;
        if (job.proxy.mode == ProxyMode::None) access = INTERNET_OPEN_TYPE_DIRECT;
        if (job.proxy.mode == ProxyMode::Manual) {
            access = INTERNET_OPEN_TYPE_PROXY;
            proxy = job.proxy.address.c_str();
        }
        {
            std::lock_guard guard(s->lock);
            if (!current()) return;
            session = s->session = InternetOpenW(job.agent.c_str(), access, proxy, nullptr, 0);
            if (!session) {
                error = L"the Internet functions cannot start: " + error_text(GetLastError());
                return;
            }
        }
        request = InternetOpenUrlW(session, job.url.c_str(), nullptr, 0,
                                   INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                                       INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES,
                                   0);
        if (!request) {
            error = job.url + L" cannot be reached: " + error_text(GetLastError());
            return;
        }
        DWORD status = 0, size = sizeof status;
        if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
            error = job.url + L": no HTTP answer";
            return;
        }
        if (status != 200) {
            error = job.url + L": the server answered " + std::to_wstring(status);
            return;
        }
        wchar_t length[32] = {};
        size = sizeof length - sizeof(wchar_t);
        if (HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH, length, &size, nullptr)) total = wcstoull(length, nullptr, 10);

        file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = L"cannot write " + part + L": " + error_text(GetLastError());
            return;
        }
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            DWORD got = 0;
            if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
                error = job.url + L": the transfer broke off: " + error_text(GetLastError());
                return;
            }
            if (got == 0) break;
            DWORD wrote = 0;
            if (!WriteFile(file, buffer.data(), got, &wrote, nullptr) || wrote != got) {
                error = L"cannot write " + part + L": " + error_text(GetLastError());
                return;
            }
            received += got;
            std::lock_guard guard(s->lock);
            if (!current()) return;
            s->received = received;
            s->total = total;
            s->progress_pending = true;
            s->wake();
        }
        if (total != 0 && received != total) {
            error = job.url + L": the transfer ended after " + std::to_wstring(received) + L" of " +
                    std::to_wstring(total) + L" bytes";
            return;
        }
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (!MoveFileExW(part.c_str(), job.file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            error = L"cannot write " + job.file + L": " + error_text(GetLastError());
    }();

    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (request) InternetCloseHandle(request);
    std::lock_guard guard(s->lock);
    if (s->session == session && session) {
        InternetCloseHandle(session);
        s->session = nullptr;
    }
    const bool counts = current();
    if (!error.empty() || !counts) DeleteFileW(part.c_str());
    if (!counts) return;
    s->ended = true;
    s->error = error;
    s->wake();
}

}  // namespace

}  // namespace panel
