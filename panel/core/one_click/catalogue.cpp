/*
 * Reads a catalogue file from disk, sorts its elements into usable entries and refusals, and
 * derives archive addresses and digests from an entry. ReadCatalogue puts each element through
 * CatalogueEntryProblem, so the names in its entries have been tested before a caller builds a
 * path from them.
 */
#include "panel/core/one_click/catalogue.h"

#include <pugixml.hpp>

#include "panel/formkit/application.h"

namespace panel {

bool IsPlainName(std::wstring_view name) {
    if (name.empty()) return false;
    for (wchar_t c : name) {
        // The ranges are spelled out because a library test such as iswalnum depends on the locale
        // and could let accented letters through.
        const bool plain = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
                           c == L'_' || c == L'-';
        if (!plain) return false;
    }
    return true;
}

namespace {

// The scheme has to be in lower case. Blanks, control characters and double quotes are refused
// anywhere in the address.
bool is_web_address(const std::wstring& url) {
    auto starts = [&](const wchar_t* prefix) { return url.rfind(prefix, 0) == 0; };
    if (!starts(L"http://") && !starts(L"https://")) return false;
    for (wchar_t c : url)
        if (c <= L' ' || c == L'"' || c == 0x7f) return false;
    return true;
}

bool is_hex_digest(const std::wstring& text) {
    // A SHA-256 digest has 32 bytes, written as two hex digits each.
    if (text.size() != 64) return false;
    for (wchar_t c : text)
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
    return true;
}

}  // namespace

// Reports the first problem found. An empty digest passes, but a malformed one refuses the whole
// entry.
std::wstring CatalogueEntryProblem(const CatalogueEntry& entry) {
    if (entry.app.empty()) return L"no application name";
    if (!IsPlainName(entry.default_path)) return L"the folder name \"" + entry.default_path + L"\" is not a plain name";
    if (!IsPlainName(entry.dbname)) return L"the database name \"" + entry.dbname + L"\" is not a plain name";
    if (!is_web_address(entry.url)) return L"the address \"" + entry.url + L"\" is not an http address";
    for (const std::wstring* digest : {&entry.sha256, &entry.db_sha256, &entry.oc_sha256})
        if (!digest->empty() && !is_hex_digest(*digest)) return L"a digest is not a SHA-256 digest";
    return {};
}

Catalogue ReadCatalogue(const std::wstring& path) {
    Catalogue catalogue;
    pugi::xml_document document;
    if (!document.load_file(path.c_str())) return catalogue;
    catalogue.loaded = true;
    for (pugi::xml_node software : document.document_element().children("software")) {
        // pugixml gives an empty text for a missing child, so an absent digest stays empty, while
        // an absent app, name or address is caught by the check below.
        auto text = [&](const char* name) { return formkit::widen(software.child(name).text().get()); };
        // Filled by position, so the order here must match the members of CatalogueEntry.
        CatalogueEntry entry{text("app"),    text("url"),    text("default_path"), text("sqlite"),
                             text("dbname"), text("sha256"), text("db_sha256"), text("oc_sha256")};
        std::wstring problem = CatalogueEntryProblem(entry);
        if (problem.empty())
            catalogue.entries.push_back(std::move(entry));
        else
            catalogue.refused.push_back(entry.app + L": " + problem);
    }
    return catalogue;
}

std::wstring CatalogueAddress(const std::wstring& download_server) {
    std::wstring address = download_server;
    if (address.empty() || address.back() != L'/') address += L'/';
    return address + L"oneclick.xml";
}

const std::vector<std::wstring>& BuiltInApplications() {
    // Coppermine has no branch in PlanAppConfig, so its plan stays empty.
    static const std::vector<std::wstring> names = {L"phpBB3", L"SimpleMachinesForum", L"Wordpress", L"Joomla",
                                                    L"Drupal", L"Typo3",  L"osCommerce", L"Coppermine",
                                                    L"MediaWiki", L"Piwik"};
    return names;
}

std::wstring ApplicationArchiveAddress(const CatalogueEntry& entry) { return entry.url + L".7z"; }

std::wstring DatabaseArchiveAddress(const CatalogueEntry& entry, bool sqlite) {
    return entry.url + (sqlite ? L"_db.7z" : L"_oc.7z");
}

// The reference points into entry, which must therefore outlive it.
const std::wstring& DatabaseArchiveDigest(const CatalogueEntry& entry, bool sqlite) {
    return sqlite ? entry.db_sha256 : entry.oc_sha256;
}

// Counts characters without comparing the two paths, so folder has to lie below docroot. For
// "C:\www\" the length is 6, and "C:\www\shop" cut at 7 gives "shop".
std::wstring GetNettoPath(const std::wstring& docroot, const std::wstring& folder) {
    std::size_t length = docroot.size();
    if (length > 0 && (docroot.back() == L'\\' || docroot.back() == L'/')) --length;
    return folder.size() > length + 1 ? folder.substr(length + 1) : std::wstring();
}

}  // namespace panel
