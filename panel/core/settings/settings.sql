-- settings.s3db as it ships beside vantora.exe. The panel never creates,
-- alters or drops a table: every table it uses is made here, and every key
-- of the key/value tables starts with its default. All values are text;
-- flags are '1' and '0'.

CREATE TABLE general (setting TEXT NOT NULL UNIQUE, value TEXT NOT NULL DEFAULT '');
CREATE TABLE apache_settings (setting TEXT NOT NULL UNIQUE, value TEXT NOT NULL DEFAULT '');
CREATE TABLE addons (setting TEXT NOT NULL UNIQUE, value TEXT NOT NULL DEFAULT '');
CREATE TABLE mail_settings (setting TEXT NOT NULL UNIQUE, value TEXT NOT NULL DEFAULT '');

CREATE TABLE vhost (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  hostip TEXT, port TEXT, servername TEXT, serveralias TEXT, docroot TEXT,
  errorlog TEXT, error_loglevel TEXT, accesslog TEXT, access_loglevel TEXT,
  e404_page TEXT, e401_page TEXT, e403_page TEXT, e500_page TEXT,
  options TEXT, allowoverride TEXT,
  ThreadsPerChild TEXT, MaxRequestsPerChild TEXT, KeepAliveOn TEXT, KeepAliveDelay TEXT,
  ssl TEXT, perf_default TEXT, ssl_certfile TEXT, ssl_keyfile TEXT, ssl_chain TEXT,
  weitere TEXT
);
CREATE TABLE php_settings (section TEXT, setting TEXT, description TEXT);
CREATE TABLE hosts (domain TEXT);
CREATE TABLE mail_user (username TEXT, passwort TEXT, name TEXT, smtp TEXT, pop3 TEXT);
CREATE TABLE mail_domains (domain TEXT);
CREATE TABLE versions (program TEXT, version TEXT);

-- Nothing is set up yet; each set-up dialog stores its server's keys.
INSERT INTO general (setting, value) VALUES
  ('apache_service', '0'),
  ('mysql_service', '0'),
  ('tolvane_service', '0'),
  ('filezilla_service', '0'),
  ('apache_install', '0'),
  ('mysql_install', '0'),
  ('tolvane_install', '0'),
  ('filezilla_install', '0'),
  ('apache_localhost', '1'),
  ('phpmyadmin_localhost', '1'),
  ('check_updates', '1'),
  ('show_default_vhosts', '0'),
  ('hints_off', '0'),
  ('hint_delay', '5'),
  ('auto_execcgi', '0'),
  ('proxy', 'default'),
  ('proxyhost', ''),
  ('proxyport', ''),
  ('theme', 'Windows-Standard'),
  ('lang', ''),
  ('firstrun_done', '0'),
  ('mysql_p', ''),
  -- The password both superusers of the shipped database folder come with;
  -- the database set-up replaces it at once.
  ('mysql_initial_p', 'dorb'),
  ('mysql_p1', ''),
  ('service_p', ''),
  -- The base address (http://host/path/) of the download server that
  -- publishes updates.xml; empty: no server, the update check asks nothing.
  ('download_server', ''),
  -- The administrator password the one-click applications' archives on
  -- the download server come with; the installation window shows it.
  ('oneclick_admin_p', 'qilbornatx');

-- The values the web server's first set-up stores; the folders are filled in
-- by that set-up.
INSERT INTO apache_settings (setting, value) VALUES
  ('docroot', ''),
  ('serverroot', ''),
  ('port', '80'),
  ('servername', 'localhost'),
  ('hostip', ''),
  ('allowoverride', 'All'),
  ('options', '-Indexes +ExecCGI'),
  ('accesslog', 'logs/access.log'),
  ('access_loglevel', 'common'),
  ('errorlog', 'logs/error.log'),
  ('error_loglevel', 'warn'),
  ('401_page', 'default'),
  ('403_page', 'default'),
  ('404_page', 'default'),
  ('500_page', 'default'),
  ('ThreadsPerChild', '300'),
  ('MaxRequestsPerChild', '0'),
  ('KeepAliveOn', '0'),
  ('KeepAliveDelay', '5'),
  ('weitere', ''),
  ('weitere_ssl', ''),
  ('apache_ssl', '1'),
  ('sslport', '443'),
  ('ssl_certfile', 'conf/ssl/localhost.crt'),
  ('ssl_keyfile', 'conf/ssl/localhost.key'),
  ('ssl_chain', ''),
  ('sec_mode', '0'),
  ('cgi_need', '0'),
  ('vhost_count', '0');

INSERT INTO addons (setting, value) VALUES
  ('python_install', '0'),
  ('perl_install', '0'),
  ('ruby_install', '0'),
  ('sqlitebrowser_install', '0'),
  ('workbench_install', '0');

INSERT INTO mail_settings (setting, value) VALUES
  ('hostname', 'localhost'),
  ('smtp', '1'),
  ('pop3', '1'),
  ('imap', '0');

-- The keys the PHP settings editor lists per php.ini section, with the help
-- text it shows for each.
INSERT INTO php_settings (section, setting, description) VALUES
  ('PHP', 'engine', 'Turns PHP on or off for the web server.'),
  ('PHP', 'short_open_tag', 'Allows the short form <? of the PHP opening tag.'),
  ('PHP', 'precision', 'Number of significant digits shown in floating point numbers.'),
  ('PHP', 'output_buffering', 'Buffers the output of every script; Off or a buffer size in bytes.'),
  ('PHP', 'zlib.output_compression', 'Compresses pages for browsers that accept it.'),
  ('PHP', 'implicit_flush', 'Sends the output to the browser after every output call.'),
  ('PHP', 'serialize_precision', 'Significant digits when floating point numbers are serialized.'),
  ('PHP', 'open_basedir', 'Limits the files PHP may open to these folders (separated by ";").'),
  ('PHP', 'disable_functions', 'Functions that scripts may not call, separated by commas.'),
  ('PHP', 'disable_classes', 'Classes that scripts may not use, separated by commas.'),
  ('PHP', 'expose_php', 'Tells in the response headers that PHP runs on the server.'),
  ('PHP', 'max_execution_time', 'Longest running time of a script in seconds (0: no limit).'),
  ('PHP', 'max_input_time', 'Longest time a script may spend reading its request data, in seconds.'),
  ('PHP', 'memory_limit', 'Most memory one script may take, for example 128M.'),
  ('PHP', 'error_reporting', 'Which errors are reported, as an expression of E_ constants.'),
  ('PHP', 'display_errors', 'Shows errors in the page; Off on production servers.'),
  ('PHP', 'display_startup_errors', 'Shows errors that happen while PHP starts.'),
  ('PHP', 'log_errors', 'Writes errors to the error log.'),
  ('PHP', 'error_log', 'File the errors are written to.'),
  ('PHP', 'post_max_size', 'Largest request body PHP accepts.'),
  ('PHP', 'default_charset', 'Character set of the pages PHP sends.'),
  ('PHP', 'include_path', 'Folders searched by include and require, separated by ";".'),
  ('PHP', 'extension_dir', 'Folder of the extension DLLs.'),
  ('PHP', 'file_uploads', 'Allows files to be uploaded.'),
  ('PHP', 'upload_tmp_dir', 'Folder for uploaded files until the script takes them.'),
  ('PHP', 'upload_max_filesize', 'Largest file that may be uploaded.'),
  ('PHP', 'max_file_uploads', 'Most files one request may upload.'),
  ('PHP', 'allow_url_fopen', 'Lets file functions open addresses (http:// and others).'),
  ('PHP', 'allow_url_include', 'Lets include and require load code from addresses.'),
  ('PHP', 'default_socket_timeout', 'Time-out of socket streams in seconds.'),
  ('Date', 'date.timezone', 'Time zone used by every date function, for example Europe/Berlin.'),
  ('mail function', 'SMTP', 'Mail server that mail() hands messages to.'),
  ('mail function', 'smtp_port', 'Port of that mail server.'),
  ('mail function', 'sendmail_from', 'Sender address of messages sent with mail().'),
  ('mail function', 'mail.add_x_header', 'Adds a header naming the script that sent a message.'),
  ('Session', 'session.save_handler', 'How session data is stored.'),
  ('Session', 'session.save_path', 'Folder of the session files.'),
  ('Session', 'session.use_cookies', 'Keeps the session id in a cookie.'),
  ('Session', 'session.name', 'Name of the session cookie.'),
  ('Session', 'session.gc_maxlifetime', 'Seconds after which unused session data is removed.'),
  ('Session', 'session.cookie_httponly', 'Hides the session cookie from scripts in the browser.'),
  ('MySQLi', 'mysqli.default_port', 'Port used when a connection names none.'),
  ('MySQLi', 'mysqli.default_host', 'Host used when a connection names none.'),
  ('MySQLi', 'mysqli.allow_persistent', 'Allows persistent connections.'),
  ('mbstring', 'mbstring.language', 'Language of the multibyte string functions.'),
  ('mbstring', 'mbstring.internal_encoding', 'Internal character encoding.'),
  ('Assertion', 'zend.assertions', 'Compiles and runs assertions (1), compiles them only (0) or neither (-1).'),
  ('Pcre', 'pcre.backtrack_limit', 'Backtracking limit of the regular expressions.'),
  ('Pcre', 'pcre.recursion_limit', 'Recursion limit of the regular expressions.'),
  ('Pcre', 'pcre.jit', 'Compiles regular expressions just in time.');
