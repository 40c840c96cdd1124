/*
 * Downloads one address into a file on a worker thread and reports back through a message-only
 * window owned by the creating thread. Start copies the settings into a Job and launches
 * run_download, which stores progress and the result in Shared and posts a wake message;
 * relay_proc then calls Deliver, which runs the callbacks. Shared is guarded by its mutex, and its
 * generation number tells a current worker from a cancelled one. The creating thread must keep
 * dispatching messages, or no callback runs.
 */
#include "panel/core/download/http_download.h"

#include "panel/core/download/download_reason.h"

#include <windows.h>
#include <wininet.h>

#include <mutex>
#include <thread>
#include <vector>

namespace panel {

namespace {

constexpr UINT kWakeMessage = WM_APP + 0x124;
constexpr wchar_t kRelayClass[] = L"VantoraDownloadRelay";

// Gives the message text with its number, as in "... (12029)", or "error 12029" when there is no
// text. Codes from the WinInet range are looked up in wininet.dll first, then in the system's
// table. Without IGNORE_INSERTS, a message holding %1 would ask for arguments that are not passed.
std::wstring error_text(DWORD error) {
    wchar_t* text = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    HMODULE wininet = GetModuleHandleW(L"wininet.dll");
    if (error >= INTERNET_ERROR_BASE && error <= INTERNET_ERROR_LAST && wininet) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    FormatMessageW(flags, wininet, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = text ? text : std::wstring();
    // FormatMessageW allocated this buffer, so it has to go back through LocalFree.
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
    return out.empty() ? L"error " + std::to_wstring(error) : out + L" (" + std::to_wstring(error) + L")";
}

bool starts_with_nocase(const std::wstring& text, const wchar_t* prefix) {
    size_t n = wcslen(prefix);
    // The length test comes first, so the comparison does not read past the end of a short text.
    return text.size() >= n && CompareStringOrdinal(text.c_str(), static_cast<int>(n), prefix, static_cast<int>(n), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool IsHttpsAddress(const std::wstring& url) { return starts_with_nocase(url, L"https://"); }

// Held by shared_ptr from both the HttpDownload and its worker's closure. Once a worker runs, the
// fields are read and changed under lock.
struct HttpDownload::Shared {
    std::mutex lock;
    HWND relay = nullptr;
    unsigned generation = 0;  // the download whose events still count
    bool busy = false;
    bool woken = false;  // a wake message is on its way
    bool progress_pending = false;
    std::uint64_t received = 0, total = 0;
    bool ended = false;
    DownloadReason error;  // no id: the file is complete
    HINTERNET session = nullptr;  // open while the worker runs; closing it aborts the transfer
    std::thread worker;

    // On the worker: hands an event to the creating thread.
    void wake() {
        // Call with lock held. While one wake message is on its way no second is posted, so a fast
        // transfer cannot flood the message queue; Deliver clears the flag.
        if (!woken && relay) {
            woken = true;
            PostMessageW(relay, kWakeMessage, 0, 0);
        }
    }
};

namespace {

// Runs on the thread that created the window. The first window slot holds the function to call and
// the second the HttpDownload to pass to it; both are zero until the constructor fills them, and a
// wake message is ignored until then.
LRESULT CALLBACK relay_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == kWakeMessage) {
        auto deliver = reinterpret_cast<void (*)(LONG_PTR)>(GetWindowLongPtrW(hwnd, 0));
        LONG_PTR owner = GetWindowLongPtrW(hwnd, sizeof(LONG_PTR));
        if (deliver && owner) deliver(owner);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The worker's own copy of the settings, so the caller may change the public fields while a
// download runs.
struct Job {
    std::wstring url, file, agent;
    ProxyChoice proxy;
    bool vouched = false;
};

void run_download(const std::shared_ptr<HttpDownload::Shared>& s, unsigned generation, const Job& job);

}  // namespace

HttpDownload::HttpDownload() : shared_(std::make_shared<Shared>()) {
    // Registered once per process, however many downloaders are made.
    static const ATOM atom = [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.lpfnWndProc = relay_proc;
        // Room for the two pointers that relay_proc reads, at offsets 0 and sizeof(LONG_PTR).
        cls.cbWndExtra = 2 * sizeof(LONG_PTR);
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = kRelayClass;
        return RegisterClassExW(&cls);
    }();
    (void)atom;
    shared_->relay = CreateWindowExW(0, kRelayClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    // A captureless lambda converts to a plain function pointer, and being written inside a member
    // it may call the private Deliver.
    SetWindowLongPtrW(shared_->relay, 0, reinterpret_cast<LONG_PTR>(+[](LONG_PTR self) {
                          reinterpret_cast<HttpDownload*>(self)->Deliver();
                      }));
    SetWindowLongPtrW(shared_->relay, sizeof(LONG_PTR), reinterpret_cast<LONG_PTR>(this));
}

HttpDownload::~HttpDownload() {
    // Cancel has joined the worker when it returns, so nothing posts to the relay window while it
    // is destroyed. Windows lets a window be destroyed only by the thread that created it, so the
    // downloader must die on that thread too.
    Cancel();
    if (shared_->relay) DestroyWindow(shared_->relay);
}

void HttpDownload::Cancel() {
    std::thread worker;
    {
        std::lock_guard guard(shared_->lock);
        // From here on the running worker no longer counts: it stops at its next check and reports
        // neither success nor error. A wake message already posted finds both flags cleared and
        // calls nothing.
        ++shared_->generation;
        shared_->busy = false;
        shared_->progress_pending = shared_->ended = false;
        if (shared_->session) {
            // Closing the session makes a WinInet call blocked in the worker fail, so the join
            // below need not wait for a slow server. Setting it to null tells the worker not to
            // close it again.
            InternetCloseHandle(shared_->session);
            shared_->session = nullptr;
        }
        worker = std::move(shared_->worker);
    }
    // Joined after the lock is released, since the worker takes the same lock before it ends;
    // joining inside the block would deadlock.
    if (worker.joinable()) worker.join();
}

bool HttpDownload::Busy() const {
    std::lock_guard guard(shared_->lock);
    return shared_->busy;
}

void HttpDownload::Start() {
    // Besides stopping an earlier download this leaves worker empty, which matters because
    // assigning to a joinable std::thread ends the program.
    Cancel();
    std::lock_guard guard(shared_->lock);
    shared_->busy = true;
    const unsigned generation = shared_->generation;
    Job job{Url, FileName, UserAgent, Proxy, Vouched};
    // The closure holds the shared state and copies, not this, so the worker does not touch the
    // HttpDownload itself.
    shared_->worker = std::thread([s = shared_, generation, job] { run_download(s, generation, job); });
}

// Copies the state under the lock and calls the handlers without it, so a handler may itself call
// Start, Cancel or Busy. Several chunks can share one call: if three blocks of 65536 bytes arrive
// before the message is handled, OnProgress runs once with 196608.
void HttpDownload::Deliver() {
    bool progress = false, ended = false;
    std::uint64_t received = 0, total = 0;
    DownloadReason error;
    std::thread finished;
    {
        std::lock_guard guard(shared_->lock);
        // Cleared in the same locked step that reads the state, so anything the worker stores
        // later posts a new message.
        shared_->woken = false;
        progress = shared_->progress_pending;
        received = shared_->received;
        total = shared_->total;
        ended = shared_->ended;
        error = shared_->error;
        shared_->progress_pending = shared_->ended = false;
        if (ended) {
            // Busy is already false when OnDoneFile or OnError runs.
            shared_->busy = false;
            finished = std::move(shared_->worker);
        }
    }
    if (finished.joinable()) finished.join();  // it has nothing left to do but return
    // Progress goes out before the end, so a display gets the last byte count before it hears that
    // the file is done.
    if (progress && OnProgress) OnProgress(received, total);
    if (!ended) return;
    if (!error.id) {
        if (OnDoneFile) OnDoneFile();
    } else if (OnError) {
        // Put into words here, on the panel's thread, in its language.
        OnError(DownloadReasonText(error));
    }
}

namespace {

// Scheme and host are kept in lower case, so same_server can compare them with plain equality.
struct Place {
    std::wstring scheme, host;
    INTERNET_PORT port = 0;
};

bool crack(const std::wstring& url, Place& place) {
    wchar_t scheme[32] = {}, host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof parts;
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = 32;
    parts.lpszHostName = host;
    parts.dwHostNameLength = INTERNET_MAX_HOST_NAME_LENGTH + 1;
    // Fails when the address cannot be split or a part does not fit its buffer. Without a port in
    // the address, nPort gets the scheme's default, 80 for http and 443 for https.
    if (!InternetCrackUrlW(url.c_str(), 0, 0, &parts)) return false;
    place.scheme = scheme;
    place.host = host;
    CharLowerBuffW(place.scheme.data(), static_cast<DWORD>(place.scheme.size()));
    CharLowerBuffW(place.host.data(), static_cast<DWORD>(place.host.size()));
    place.port = parts.nPort;
    return true;
}

// A redirect stays on the same server: the same host and port, and never
// from https down to http.
bool same_server(const Place& from, const Place& to) {
    if (from.host != to.host) return false;
    if (from.scheme == to.scheme) return from.port == to.port;
    // The port is not compared on a step up to https, as it normally changes with the scheme, from
    // 80 to 443.
    return from.scheme == L"http" && to.scheme == L"https";
}

// Returns a response header as text, or an empty string when it is absent. HttpQueryInfoW counts
// in bytes, so a value of "1234" comes back with size 8 and gives 4 characters.
std::wstring query_text(HINTERNET request, DWORD what) {
    std::vector<wchar_t> buffer(1024);
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (!HttpQueryInfoW(request, what, buffer.data(), &size, nullptr)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
        // On this error size holds the number of bytes needed, and the second call uses it as its
        // limit.
        buffer.resize(size / sizeof(wchar_t) + 1);
        if (!HttpQueryInfoW(request, what, buffer.data(), &size, nullptr)) return {};
    }
    return std::wstring(buffer.data(), size / sizeof(wchar_t));
}

// Picks out the codes that run_download reports as dl_zertifikat; other failures to connect become
// dl_nicht_erreichbar with the system's text.
bool is_certificate_error(DWORD error) {
    switch (error) {
        case ERROR_INTERNET_INVALID_CA:
        case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        case ERROR_INTERNET_SEC_CERT_ERRORS:
        case ERROR_INTERNET_SEC_CERT_REVOKED:
        case ERROR_INTERNET_SEC_INVALID_CERT:
        case ERROR_INTERNET_SECURITY_CHANNEL_ERROR: return true;
        default: return false;
    }
}

// Five redirects are followed, which makes up to six requests; a sixth redirect answer ends in
// dl_umleitungen.
constexpr int kMaxRedirects = 5;

void run_download(const std::shared_ptr<HttpDownload::Shared>& s, unsigned generation, const Job& job) {
    const std::wstring part = job.file + L".part";
    DownloadReason error;
    HANDLE file = INVALID_HANDLE_VALUE;
    std::uint64_t received = 0, total = 0;

    // Reads generation, so call it with the lock held.
    auto current = [&] { return s->generation == generation; };
    HINTERNET session = nullptr;
    HINTERNET request = nullptr;
    // The steps sit in a lambda so that each early return still reaches the clean-up below. A
    // return with no error id means success or a cancelled download, and the generation tells the
    // two apart.
    [&] {
        if (!starts_with_nocase(job.url, L"http://") && !starts_with_nocase(job.url, L"https://")) {
            error = {L"dl_keine_http_adresse", {job.url}};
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
            // A download cancelled before this point must not open a session: Cancel has already
            // looked for one to close, and its join would then wait for the whole transfer.
            if (!current()) return;
            session = s->session = InternetOpenW(job.agent.c_str(), access, proxy, nullptr, 0);
            if (!session) {
                error = {L"dl_internet", {error_text(GetLastError())}};
                return;
            }
        }
        // Redirects are followed here, not by WinInet: each one's target is
        // looked at before anything is fetched from it.
        std::wstring url = job.url;
        Place first;
        if (!crack(url, first)) {
            error = {L"dl_keine_http_adresse", {job.url}};
            return;
        }
        DWORD status = 0;
        for (int redirects = 0;; ++redirects) {
            // The flags ask the server afresh instead of the cache and suppress dialogs, as no
            // user sits at this thread. NO_AUTO_REDIRECT lets the loop see the 3xx answers.
            request = InternetOpenUrlW(session, url.c_str(), nullptr, 0,
                                       INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                                           INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_AUTO_REDIRECT,
                                       0);
            if (!request) {
                // Saved at once, because later calls may overwrite the thread's last error.
                const DWORD code = GetLastError();
                if (is_certificate_error(code))
                    error = {L"dl_zertifikat", {url}};
                else
                    error = {L"dl_nicht_erreichbar", {url, error_text(code)}};
                return;
            }
            DWORD size = sizeof status;
            if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
                error = {L"dl_status", {url, L"-"}};
                return;
            }
            const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
            if (!redirect) break;
            // Read before the request is closed, as the header belongs to that handle.
            const std::wstring location = query_text(request, HTTP_QUERY_LOCATION);
            InternetCloseHandle(request);
            // Cleared so that the clean-up does not close the handle a second time when one of the
            // returns below is taken.
            request = nullptr;
            if (redirects == kMaxRedirects) {
                error = {L"dl_umleitungen", {job.url}};
                return;
            }
            std::vector<wchar_t> combined(INTERNET_MAX_URL_LENGTH + 1);
            DWORD length = static_cast<DWORD>(combined.size());
            Place next;
            if (location.empty() || !InternetCombineUrlW(url.c_str(), location.c_str(), combined.data(), &length, 0) ||
                !crack(combined.data(), next) || (next.scheme != L"http" && next.scheme != L"https")) {
                error = {L"dl_status", {url, std::to_wstring(status)}};
                return;
            }
            if (!same_server(first, next) && !job.vouched) {
                error = {L"dl_umleitung", {job.url, combined.data()}};
                return;
            }
            url = combined.data();
        }
        if (status != 200) {
            error = {L"dl_status", {url, std::to_wstring(status)}};
            return;
        }
        const std::wstring length = query_text(request, HTTP_QUERY_CONTENT_LENGTH);
        const bool has_length = !length.empty();
        // Parsed from the text into 64 bits, so a length such as 5000000000 is kept whole; a
        // numeric query would give a 32-bit value.
        if (has_length) total = wcstoull(length.c_str(), nullptr, 10);
        // Without a length nothing here can prove the body whole: one that
        // ends where the connection closed may be cut anywhere, and the
        // Internet functions unwrap a chunked body without saying whether
        // its last chunk came (some report a cut one as a normal end). Only
        // a digest the caller checks afterwards can then judge the file.
        if (!has_length && !job.vouched) {
            error = {L"dl_ohne_ende", {url}};
            return;
        }

        // CREATE_ALWAYS empties a .part file left by an earlier run, and the share mode 0 keeps
        // others from opening it during the transfer.
        file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = {L"dl_schreiben", {part, error_text(GetLastError())}};
            return;
        }
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            DWORD got = 0;
            if (!InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
                error = {L"dl_abgebrochen", {url, error_text(GetLastError())}};
                return;
            }
            // A successful read of zero bytes is how WinInet marks the end of the body.
            if (got == 0) break;
            DWORD wrote = 0;
            if (!WriteFile(file, buffer.data(), got, &wrote, nullptr) || wrote != got) {
                error = {L"dl_schreiben", {part, error_text(GetLastError())}};
                return;
            }
            received += got;
            // The guard lives until the end of this pass, so the lock is free again during the
            // next network read.
            std::lock_guard guard(s->lock);
            if (!current()) return;
            s->received = received;
            s->total = total;
            s->progress_pending = true;
            s->wake();
        }
        // Catches a connection that closed early but cleanly: 1000 bytes of an announced 4096 end
        // here, not as a finished file.
        if (has_length && received != total) {
            error = {L"dl_unvollstaendig", {url, std::to_wstring(received), std::to_wstring(total)}};
            return;
        }
        // The handle shares nothing, so the file could not be renamed while it is open.
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (!MoveFileExW(part.c_str(), job.file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            error = {L"dl_schreiben", {job.file, error_text(GetLastError())}};
    }();

    // The file has to be closed before DeleteFileW below can remove it.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (request) InternetCloseHandle(request);
    std::lock_guard guard(s->lock);
    // If Cancel closed the session, s->session is null and no longer matches, so the handle is not
    // closed twice.
    if (s->session == session && session) {
        InternetCloseHandle(session);
        s->session = nullptr;
    }
    const bool counts = current();
    // A failed or cancelled download leaves no .part file behind. Cancel waits for this thread, so
    // a later download of the same object has not opened that file yet.
    if (error.id || !counts) DeleteFileW(part.c_str());
    if (!counts) return;
    // Set under the same lock as the error, so Deliver sees both together.
    s->ended = true;
    s->error = error;
    s->wake();
}

}  // namespace

}  // namespace panel
