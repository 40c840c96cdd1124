/*
 * Reads settings through a separate query on ZConnection1, but writes them through the shared
 * ZQuery1, which ends up closed.
 */
#include "panel/core/main_window/tform1.h"
#include "panel/core/settings/settings_access.h"

std::wstring TForm1::GetSetting(const std::wstring& table, const std::wstring& setting) {
    return read_setting(ZConnection1, table, setting);
}

void TForm1::UpdateSetting(const std::wstring& table, const std::wstring& setting, const std::wstring& value) {
    write_setting(ZQuery1, table, setting, value);
}
