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
