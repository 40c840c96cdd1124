// One HTTP download into a file, run on a worker thread of its own, with
// its progress and its end reported on the thread that made the downloader
// (the panel's GUI thread, through its message loop).
//
//     panel::HttpDownload download;          // on the GUI thread
//     download.Url = L"http://host/updates.xml";
//     download.FileName = temp + L"updates.xml";
//     download.Proxy = Form1->DownloaderProxy();
//     download.OnDoneFile = [] { ... };      // the whole file is in FileName
//     download.OnError = [](const std::wstring& why) { ... };
//     download.Start();                      // returns at once
//
// The file appears only whole: the body goes to FileName + ".part", which
// replaces FileName once every byte has arrived. Whole means something
// proves it: the response's Content-Length, every byte of which arrived, or
// the digest the caller checks afterwards (Vouched). A response without a
// length (chunked, or ending where the connection closed) is refused unless
// it is vouched for, since a cut one cannot be told from a whole one here.
// Redirects are followed on the same host only, unless Vouched. A status
// other than 200, a refused redirect, a cut body or a cancelled download
// ends in OnError and leaves FileName as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "panel/core/utilities/proxy_choice.h"

namespace panel {

// Whether the address is https: only then does the transport vouch for the
// server the bytes come from.
bool IsHttpsAddress(const std::wstring& url);

class HttpDownload {
public:
    // The user agent the panel's downloads send.
    static constexpr const wchar_t* kUserAgent = L"JEDI-VCL";

    HttpDownload();
    // Cancels a download in progress and waits for its thread.
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    std::wstring Url;       // http:// or https://
    std::wstring FileName;  // full path of the target file
    ProxyChoice Proxy;
    std::wstring UserAgent = kUserAgent;
    // The caller checks the file against a digest it already has: then a
    // redirect to another host may be followed, and a body without a length
    // taken, as the digest decides.
    bool Vouched = false;

    // On the creating thread. total is 0 when the server sends no length.
    std::function<void(std::uint64_t received, std::uint64_t total)> OnProgress;
    std::function<void()> OnDoneFile;
    std::function<void(const std::wstring& error)> OnError;

    // Starts a download of Url into FileName; a download still running is
    // cancelled first (its events no longer arrive).
    void Start();
    void Cancel();
    bool Busy() const;

    // What the worker thread and this object share (http_download.cpp).
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    void Deliver();
};

}  // namespace panel
