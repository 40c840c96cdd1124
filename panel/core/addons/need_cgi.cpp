/*
 * Adds the CGI option to the main host and to each virtual host that lacks it, writing only values
 * that change, so a second run writes nothing.
 */
#include "panel/core/addons/need_cgi.h"

#include <utility>
#include <vector>

#include "panel/core/main_window/tform1.h"

namespace panel {

std::wstring WithExecCgi(const std::wstring& options) {
    // "Indexes" becomes "Indexes ExecCGI"; an empty value becomes " ExecCGI" with its leading
    // blank.
    return options.find(L"ExecCGI") != std::wstring::npos ? options : options + L" ExecCGI";
}

void UpdateNeedCGI(TForm1& main) {
    const std::wstring options = main.GetSetting(L"apache_settings", L"options");
    if (WithExecCgi(options) != options) main.UpdateSetting(L"apache_settings", L"options", WithExecCgi(options));

    // The changes are collected first because reading and writing share one query object: setting
    // the UPDATE text inside the loop would replace the SELECT still being stepped through.
    std::vector<std::pair<std::wstring, std::wstring>> rows;  // id, new options
    SqliteQuery& query = main.ZQuery1;
    query.set_sql(L"SELECT id, options FROM vhost");
    for (query.open(); !query.eof(); query.next()) {
        const std::wstring vhost_options = query.field(1);
        if (WithExecCgi(vhost_options) != vhost_options) rows.emplace_back(query.field(0), WithExecCgi(vhost_options));
    }
    query.close();
    for (const auto& [id, new_options] : rows) {
        query.set_sql(L"UPDATE vhost SET options = :options WHERE id = :id");
        query.bind("options", new_options);
        query.bind("id", id);
        query.exec_sql();
    }
}

}  // namespace panel
