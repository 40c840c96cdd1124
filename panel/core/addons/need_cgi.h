// Once a script interpreter is installed, the web server must run CGI: the
// main host's options and every virtual host's gain "ExecCGI".
#pragma once

#include <string>

class TForm1;

namespace panel {

// options followed by " ExecCGI" unless it holds "ExecCGI" already.
std::wstring WithExecCgi(const std::wstring& options);

// apache_settings.options and the options of every vhost row.
void UpdateNeedCGI(TForm1& main);

}  // namespace panel
