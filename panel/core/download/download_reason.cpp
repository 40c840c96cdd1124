/*
 * Turns the id and inserts of a DownloadReason into text for the administrator. DownloadReasonText
 * looks the id up in a built-in English table and hands the match to TranslatedText as the
 * fallback, so a message can still be shown when the language files lack it.
 */
#include "panel/core/download/download_reason.h"

#include <string_view>

#include "panel/core/translation/translated_text.h"

namespace panel {
namespace {

struct Fallback {
    std::wstring_view id;
    const wchar_t* english;
};

// For a panel whose language files are older than the program.
constexpr Fallback kEnglish[] = {
    {L"dl_keine_http_adresse", L"Not an HTTP address: %1"},
    {L"dl_internet", L"The Internet functions cannot start: %1"},
    {L"dl_nicht_erreichbar", L"%1 cannot be reached: %2"},
    {L"dl_zertifikat", L"%1: The server's certificate is not trusted (self-signed or from an unknown authority); the download was refused."},
    {L"dl_status", L"%1: The server answered %2."},
    {L"dl_abgebrochen", L"%1: The transfer broke off: %2"},
    {L"dl_unvollstaendig", L"%1: The transfer ended after %2 of %3 bytes."},
    {L"dl_ohne_ende", L"%1: The server did not send the file's length and no checksum vouches for the file, so it may be cut; the download was refused."},
    {L"dl_umleitung", L"%1 redirects to another server (%2); no digest vouches for the file there, so the download was refused."},
    {L"dl_umleitungen", L"%1: Too many redirects."},
    {L"dl_schreiben", L"Cannot write %1: %2"},
};

}  // namespace

std::wstring DownloadReasonText(const DownloadReason& reason) {
    // No id means no failure, which gives an empty text.
    if (!reason.id) return {};
    // Comparing with a wstring_view compares the characters, not the pointers.
    for (const Fallback& f : kEnglish)
        if (f.id == reason.id) return TranslatedText(reason.id, reason.inserts, f.english);
    // An id missing from the table serves as its own fallback, so the reader sees at least that.
    return TranslatedText(reason.id, reason.inserts, reason.id);
}

}  // namespace panel
