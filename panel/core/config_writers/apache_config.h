// The web server's three include files, general.conf, vhosts.conf and
// ssl.conf, made from the panel's settings. Rendering is separate from
// reading the settings and writing the files, so every value is checked
// before any file is touched.
#pragma once

#include <string>
#include <vector>

namespace panel {

// One row of table vhost (UTF-8: Apache on Windows reads its files as UTF-8).
struct ApacheVirtualHost {
    std::string hostip, port, ssl, ssl_certfile, ssl_keyfile, ssl_chain;
    std::string servername, serveralias, docroot, options, allowoverride, weitere;
    std::string KeepAliveOn, KeepAliveDelay;
    std::string errorlog, error_loglevel, accesslog, access_loglevel;
    std::string e404_page, e401_page, e403_page, e500_page;
};

// The main server's settings (tables apache_settings, general, addons; UTF-8).
struct ApacheSettings {
    std::string short_folder;  // the panel's folder in its 8.3 form, trailing backslash
    std::string servername, serverroot, port, apache_ssl, sslport, docroot;
    std::string options, allowoverride;
    std::string errorlog, error_loglevel, accesslog, access_loglevel;
    std::string page404, page401, page403, page500;
    std::string KeepAliveOn, KeepAliveDelay, ThreadsPerChild, MaxRequestsPerChild;
    std::string ssl_certfile, ssl_keyfile, ssl_chain;
    std::string apache_localhost, phpmyadmin_localhost;
    std::string python_install, perl_install;
    std::string weitere, weitere_ssl;  // further directives of the main server and the SSL host
    std::vector<ApacheVirtualHost> hosts;
};

struct ApacheConfigFiles {
    std::string general, vhosts, ssl;  // whole files, lines ended by CR LF
};

// Throws ConfigValueError naming the first setting that would break out of
// its line, its quotes or its block.
ApacheConfigFiles render_apache_config(const ApacheSettings& settings);

}  // namespace panel
