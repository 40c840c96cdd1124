// The one-click catalogue "oneclick.xml" from the download server: one
// `software` element per application, direct children of the root, in
// document order, with the texts of `app`, `url`, `default_path`, `sqlite`
// and `dbname`, and optionally `sha256`, `db_sha256` and `oc_sha256`, the
// digests (hex) of the application archive, the SQLite database archive and
// the MySQL database archive.
//
// The catalogue comes from the network, and `default_path` and `dbname`
// become folder, file and database names: an entry whose names are not
// plain words, or whose address is not an http(s) address, is left out of
// the list, so it can neither be chosen nor reach a path or a command.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace panel {

struct CatalogueEntry {
    std::wstring app;
    std::wstring url;  // base address of the archives, without extension
    std::wstring default_path;
    std::wstring sqlite;
    std::wstring dbname;
    std::wstring sha256;
    std::wstring db_sha256;
    std::wstring oc_sha256;
};

// Letters A-Z and a-z, digits, "_" and "-" only, and not empty.
bool IsPlainName(std::wstring_view name);

// Why the entry may not be offered; empty when it may.
std::wstring CatalogueEntryProblem(const CatalogueEntry& entry);

struct Catalogue {
    std::vector<CatalogueEntry> entries;  // the usable ones, in document order
    std::vector<std::wstring> refused;    // "<app>: <problem>" for the others
    bool loaded = false;                  // false: missing or not well-formed
};

Catalogue ReadCatalogue(const std::wstring& path);

// The address of the catalogue on a download server given by its base
// address (with or without a trailing slash).
std::wstring CatalogueAddress(const std::wstring& download_server);

// The names the selection list shows until a catalogue has arrived.
const std::vector<std::wstring>& BuiltInApplications();

// The application archive's address and the database archive's (SQLite or
// MySQL kind), and the digest the catalogue gives for the latter.
std::wstring ApplicationArchiveAddress(const CatalogueEntry& entry);
std::wstring DatabaseArchiveAddress(const CatalogueEntry& entry, bool sqlite);
const std::wstring& DatabaseArchiveDigest(const CatalogueEntry& entry, bool sqlite);

// The part of folder below the document root: folder with its first L + 1
// characters removed, L being the document root's length without a trailing
// backslash (empty when folder is not longer).
std::wstring GetNettoPath(const std::wstring& docroot, const std::wstring& folder);

}  // namespace panel
