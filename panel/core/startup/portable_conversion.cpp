// The portable edition's start-up: the panel's own folder becomes the
// servers' root, wherever the folder has been carried to.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "panel/core/main_window/tform1.h"

namespace {

std::wstring short_form(const std::wstring& path) {
    wchar_t buffer[MAX_PATH * 2];
    DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH * 2);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(buffer, n) : path;
}

std::wstring forward_slashes(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'\\') c = L'/';
    return path;
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

void TForm1::MakeAppsPortable() {
    set_caption(L"Vantora Portable");
    UpdateSetting(L"apache_settings", L"docroot", ProgramFolder + L"htdocs");
    UpdateSetting(L"apache_settings", L"serverroot", ProgramFolder + L"Apache2");

    // Every virtual host's document root below some "htdocs" moves below ours;
    // one that names no "htdocs" folder is kept as it is.
    std::vector<std::pair<std::wstring, std::wstring>> hosts;
    ZQuery1.set_sql(L"SELECT id, docroot FROM vhost");
    ZQuery1.open();
    for (; !ZQuery1.eof(); ZQuery1.next()) hosts.emplace_back(ZQuery1.field(0), ZQuery1.field(1));
    ZQuery1.close();
    for (const auto& [id, docroot] : hosts) {
        const std::size_t at = docroot.find(L"htdocs");
        if (at == std::wstring::npos) continue;
        const std::size_t rest = std::min(docroot.size(), at + 7);
        ZQuery1.set_sql(L"UPDATE vhost SET docroot = :docroot WHERE id = :id");
        ZQuery1.bind("docroot", ProgramFolder + L"htdocs\\" + docroot.substr(rest));
        ZQuery1.bind("id", id);
        ZQuery1.exec_sql();
        ZQuery1.close();
    }
    // The servers' configuration follows; a server not laid out in this
    // folder has none to rebase.
    auto exists = [](const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
    if (exists(ProgramFolder + L"Apache2\\conf\\vantora")) WriteApacheConfig();

    const std::wstring folder = short_form(ProgramFolder);
    const std::wstring php_ini = ProgramFolder + L"php\\php.ini";
    WritePrivateProfileStringW(L"php", L"extension_dir", quoted(folder + L"php\\ext").c_str(), php_ini.c_str());
    WritePrivateProfileStringW(L"eAccelerator", L"zend_extension", quoted(folder + L"php\\ext\\eAccelerator_ts.dll").c_str(),
                               php_ini.c_str());
    wchar_t temp[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TEMP", temp, MAX_PATH);
    WritePrivateProfileStringW(L"eAccelerator", L"eaccelerator.cache_dir", short_form(temp).c_str(), php_ini.c_str());

    const std::wstring my_ini = ProgramFolder + L"mysql\\my.ini";
    const std::wstring base = forward_slashes(folder);
    WritePrivateProfileStringW(L"mysqld", L"basedir", (base + L"mysql").c_str(), my_ini.c_str());
    WritePrivateProfileStringW(L"mysqld", L"datadir", (base + L"mysql/Data").c_str(), my_ini.c_str());
    WritePrivateProfileStringW(L"mysqld", L"innodb_data_home_dir", quoted(base + L"mysql/Data").c_str(), my_ini.c_str());

    if (exists(ProgramFolder + L"Tolvane\\Tolvane.ini")) WriteTolvaneConfig();
}
