// The installation steps of the one-click window, run once both archives
// are in: check, unpack, database, configuration, finished dialog.
#include <windows.h>

#include <sqlite3.h>

#include <stdexcept>

#include "panel/core/addons/folder_tree_delete.h"
#include "panel/core/archive/seven_zip_archive.h"
#include "panel/core/config_writers/config_file_output.h"
#include "panel/core/crypto/file_sha256.h"
#include "panel/core/main_window/tform1.h"
#include "panel/core/crypto/random_password.h"
#include "panel/core/one_click/admin_login.h"
#include "panel/core/one_click/app_config.h"
#include "panel/core/one_click/app_database.h"
#include "panel/core/commands/dialog_registry.h"
#include "panel/core/settings/sqlite_database.h"
#include "panel/core/text/code_page.h"
#include "panel/core/tools/mysql_client.h"
#include "panel/core/updates/staged_install.h"
#include "panel/dialogs/one_click/one_click_install_fertig.h"
#include "panel/dialogs/one_click/one_click_to_do.h"
#include "panel/formkit/application.h"

namespace {

std::string ansi(const std::wstring& text) { return panel::ToCodePage(text, CP_ACP); }
// Takes text in the system's ANSI code page and goes through UTF-16: on a Windows-1252 system "ü"
// arrives as the byte FC and leaves as C3 BC. Passing text that is already UTF-8 would encode it
// twice.
std::string utf8(const std::string& ansi_text) {
    return panel::ToCodePage(panel::FromCodePage(ansi_text, CP_ACP), CP_UTF8);
}

// "C:\www\shop\" becomes "C:\www\shop". The length test keeps a drive root such as "C:\" whole,
// since "C:" alone would mean the current folder of that drive.
std::wstring without_trailing_delimiter(std::wstring folder) {
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

// Only builds the exception; the callers throw it themselves, which ends the step at once.
std::runtime_error failure(const std::wstring& text) { return std::runtime_error(formkit::narrow(text)); }

}  // namespace

// An empty digest skips the comparison, which the selection dialog has let the user agree to
// beforehand. An empty result from FileSha256 counts as unreadable, so it is reported as such and
// not as a mismatch.
void TOneClickToDo::CheckArchive(const std::wstring& path, const std::wstring& sha256) {
    if (!sha256.empty()) {
        const std::wstring actual = panel::FileSha256(path);
        if (actual.empty()) throw failure(L"the archive " + path + L" cannot be read");
        if (!panel::SameSha256(sha256, actual))
            throw failure(L"the archive " + path + L" has the SHA-256 digest " + actual +
                          L", not the catalogue's " + sha256 + L"; it was refused");
    }
    // The names inside the archive are checked with or without a digest, and before a step unpacks
    // anything.
    panel::SevenZipArchive archive(path);
    archive.CheckNames();
}

void TOneClickToDo::UnpackApp() {
    Label1.set_text(L"Entpacke:");
    Label2.set_text(Job.AppName);
    const std::wstring target = without_trailing_delimiter(Job.TargetDir);
    // Splits the target at its last separator: for "C:\www\shop" the work folder becomes
    // "C:\www\", with the backslash kept. The trailing delimiter has to be gone by now, or the cut
    // would yield the target itself.
    const std::size_t cut = target.find_last_of(L"\\/");
    if (cut == std::wstring::npos) throw failure(L"the target folder " + Job.TargetDir + L" is not a full path");
    panel::StagedInstall install;
    install.archive = httpget1.FileName;
    install.target = target;
    install.work_folder = target.substr(0, cut + 1);
    install.progress = [this](const std::wstring& name, std::uint64_t done, std::uint64_t total) {
        ShowExtraction(name, done, total);
    };
    panel::InstallArchive(install);
}

// Reads back what SetupMysqlDatabase stored encrypted under mysql_p1. On a first MySQL
// installation it is therefore useful only after that step has run.
std::string TOneClickToDo::AccountPassword() {
    return main_.DecryptString(formkit::narrow(main_.GetSetting(L"general", L"mysql_p1")));
}

// The order inside both branches matters: placing the database settles its final name in Job,
// WriteAppDbConfig writes that name into the application's files, and GiveAdminPassword then opens
// the database under it. A step that throws skips everything after it, including the finished
// dialog.
void TOneClickToDo::SetupDatabase() {
    TOneClickInstallFertig* fertig =
        Fertig ? Fertig : dynamic_cast<TOneClickInstallFertig*>(panel::FindDialog(L"OneClickInstallFertig"));
    auto progress = [this](const std::wstring& name, std::uint64_t done, std::uint64_t total) {
        ShowExtraction(name, done, total);
    };
    panel::SevenZipArchive database(httpget2.FileName);
    std::string admin_password;
    bool made_here = false;
    if (Job.sqlite_install) {
        PlaceSqliteDatabase(database, progress);
        WriteAppDbConfig();
        made_here = GiveAdminPassword(admin_password);
    } else {
        const std::wstring temp = ShortTemp();
        database.ExtractAll(temp, progress);
        // The dump bears the name without the random suffix: "shop.sql", even when the database
        // will be called "shop_4711".
        const std::wstring dump = temp + Job.dbname_orig + L".sql";
        if (GetFileAttributesW(dump.c_str()) == INVALID_FILE_ATTRIBUTES)
            throw failure(L"the database archive holds no " + Job.dbname_orig + L".sql");
        SetupMysqlDatabase(dump);
        WriteAppDbConfig();
        made_here = GiveAdminPassword(admin_password);
        DeleteFileW(httpget1.FileName.c_str());
        DeleteFileW(httpget2.FileName.c_str());
    }
    // Reached only when no step above has thrown.
    Result = Outcome::Done;
    Label4.set_text(L"");
    // Without a finished dialog the installation still counts as done; only the address and login
    // go unshown.
    if (fertig) {
        fertig->TUrl = Job.domain;
        fertig->Label6.set_text(Job.domain);
        // When the password was not changed, the login shown is the one from the settings, and
        // made_here being false adds the request to change it.
        fertig->ShowLogin(formkit::widen(panel::kArchiveAdminName),
                          made_here ? formkit::widen(admin_password) : main_.GetSetting(L"general", L"oneclick_admin_p"),
                          made_here);
        fertig->show();
    }
    close();
}

void TOneClickToDo::PlaceSqliteDatabase(panel::SevenZipArchive& database, const panel::SevenZipArchive::Progress& progress) {
    // Unpacked aside first: the archive's file bears the application's
    // name, and another site of the same application may already own the
    // file of that name in sqlite\.
    const std::wstring staging = ShortTemp() + L"oneclick_db~" + std::to_wstring(Draw() % 1000);
    // The folder name has only 1000 variants, so one left behind by an earlier run may turn up
    // again; its old files must not mix with the new ones.
    panel::DeleteFolderTree(staging);
    // Removes the staging folder on every way out, including the throws below. After success the
    // database has already been moved away from it.
    struct Cleanup {
        std::wstring folder;
        ~Cleanup() { panel::DeleteFolderTree(folder); }
    } cleanup{staging};
    database.ExtractAll(staging, progress);
    const std::wstring unpacked = staging + L"\\" + Job.Default_Path + L".sqlite";
    if (GetFileAttributesW(unpacked.c_str()) == INVALID_FILE_ATTRIBUTES)
        throw failure(L"the database archive holds no " + Job.Default_Path + L".sqlite");

    const std::wstring folder = main_.ProgramFolder + L"sqlite";
    // A folder that already exists is the normal case from the second installation on, and not an
    // error.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw failure(L"the folder " + folder + L" cannot be created");
    std::vector<std::string> taken;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.sqlite").c_str(), &found);
    // No match leaves the list of taken names empty, so the application's own name is used.
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Cuts off the 7 characters of ".sqlite": "shop.sqlite" is listed as "shop", the form
            // in which the new name is compared.
            taken.push_back(ansi(name.substr(0, name.size() - 7)));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    std::string name = ansi(Job.Default_Path);
    if (panel::DatabaseNameTaken(name, taken)) name = panel::UnusedDatabaseName(name, taken, Draw);
    // Kept in Job because WriteAppDbConfig and GiveAdminPassword build the file's path from it;
    // the name may differ from Default_Path.
    Job.sqlite_name = panel::FromCodePage(name, CP_ACP);
    // Never over another file: a name taken meanwhile fails the step.
    const std::wstring target = folder + L"\\" + Job.sqlite_name + L".sqlite";
    // The copy flag is needed because the temporary folder may lie on another volume than the
    // program folder, where a plain rename fails.
    if (!MoveFileExW(unpacked.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED))
        throw failure(L"the database " + target + L" cannot be written");
}

// Works in three stages: make sure the shared application account exists, create a database under
// a free name, and import the dump into it. The first two run as the superuser.
void TOneClickToDo::SetupMysqlDatabase(const std::wstring& dump) {
    const std::wstring mysql = main_.MysqlTool(L"mysql");
    const std::wstring listing = ShortTemp() + L"temp~" + std::to_wstring(Draw() % 1000) + L".txt";
    // A query as the superuser whose answer lines come back; the answer
    // goes through a file, so only the tool's messages reach the log.
    auto query = [&](const char* sql) {
        panel::ToolCommand command;
        command.program = mysql;
        // Without column names each line of the answer is a value, so no heading can be mistaken
        // for an account or a database.
        command.arguments = {L"--batch", L"--skip-column-names", L"-e", formkit::widen(sql)};
        command.output_file = listing;
        panel::ToolResult result = main_.RunMysqlAsPanel(command);
        std::string answer;
        // An answer file that cannot be read counts as empty here; if the tool itself failed, the
        // check below reports that with its own message.
        try {
            answer = panel::read_config_file(listing);
        } catch (const std::exception&) {
        }
        // Deleted before the result is checked, so the file does not stay behind when the failure
        // is thrown, and the next query starts without it.
        DeleteFileW(listing.c_str());
        if (!result.succeeded()) throw failure(panel::ToolFailureText(command, result));
        return answer;
    };
    auto run_as_panel = [&](const std::string& script, const std::wstring& what) {
        panel::ToolCommand command;
        command.program = mysql;
        // The script is handed over as input and not among the arguments, which matters for the
        // account script because it contains the password.
        command.input = script;
        panel::ToolResult result = main_.RunMysqlAsPanel(command);
        if (!result.succeeded()) throw failure(what + L": " + panel::ToolFailureText(command, result));
    };

    std::string password;
    // An existing account keeps its password, since the sites installed earlier have it in their
    // configuration. If the panel no longer knows it, the step stops and does not set a new one.
    if (panel::AccountListed(query(panel::kAccountQuery), panel::kApplicationAccount, "localhost")) {
        password = AccountPassword();
        if (password.empty())
            throw failure(L"the database account vantora exists, but the panel has no password stored for it");
    } else {
        password = ansi(main_.RandPW(10, false));
        // Stored before the account is created. If the creation fails, the next run finds no
        // account and simply draws a new password; the other way round, a failure in between would
        // leave an account whose password nobody knows.
        main_.UpdateSetting(L"general", L"mysql_p1", formkit::widen(main_.EncryptString(password)));
        run_as_panel(panel::AccountScript(utf8(password)), L"the database account vantora could not be created");
    }

    const std::vector<std::string> taken = panel::OutputLines(query(panel::kDatabaseQuery));
    std::string name = formkit::narrow(Job.dbname);
    // A taken name is replaced starting from dbname_orig, so a new suffix does not pile up on the
    // old one: from "shop", not from "shop_4711".
    if (panel::DatabaseNameTaken(name, taken)) name = panel::UnusedDatabaseName(formkit::narrow(Job.dbname_orig), taken, Draw);
    // Written back because the import, the configuration and the administrator step all address
    // the database through Job.dbname.
    Job.dbname = formkit::widen(name);
    run_as_panel(panel::DatabaseScript(name), L"the database " + Job.dbname + L" could not be created");

    // The dump runs with the application account's rights only.
    panel::ToolCommand import;
    import.program = mysql;
    import.arguments = {Job.dbname};
    import.input_file = dump;
    // The password is converted to UTF-8 exactly as for AccountScript above; a different encoding
    // here would make the login fail for characters outside ASCII.
    panel::ToolResult result = main_.RunMysqlTool(import, panel::kApplicationAccount, utf8(password));
    if (!result.succeeded())
        throw failure(L"the dump " + Job.dbname_orig + L".sql could not be imported: " +
                      panel::ToolFailureText(import, result));
}

// Returns true when the site now has the password left in the parameter. For an application
// without a known plan it returns false with the parameter emptied, and the site keeps its login.
// A known plan that cannot be carried out throws.
bool TOneClickToDo::GiveAdminPassword(std::string& password) {
    const std::wstring target = without_trailing_delimiter(Job.TargetDir);
    auto read = [&](const std::string& file) {
        try {
            // The file name is appended directly to a target without trailing delimiter, so it has
            // to bring its own leading separator. An unreadable file reaches the planner as empty
            // text instead of ending the step.
            return panel::read_config_file(target + panel::FromCodePage(file, CP_ACP));
        } catch (const std::exception&) {
            return std::string();
        }
    };
    // 16 letters and digits: about 95 bits from the system's random source.
    password = panel::RandomText(16, std::string(panel::kPasswordLetters) + "0123456789");
    const panel::AdminLoginPlan plan = panel::PlanAdminLogin(ansi(Job.AppName), password, read);
    if (!plan.known) {
        password.clear();
        return false;
    }
    for (const panel::FilePatch& patch : plan.files) {
        const std::wstring path = target + panel::FromCodePage(patch.file, CP_ACP);
        panel::write_config_file(path, panel::PatchLines(panel::read_config_file(path), patch.lines));
    }
    // No statements means the login lives in the patched files alone, so the work is done.
    if (plan.sql.empty()) return true;
    const std::wstring not_found = L"the administrator login \"" + formkit::widen(panel::kArchiveAdminName) +
                                   L"\" is not in the application's database; its password was not changed";
    if (Job.sqlite_install) {
        SqliteConnection connection;
        connection.set_database(main_.ProgramFolder + L"sqlite\\" + Job.sqlite_name + L".sqlite");
        connection.connect();
        SqliteQuery query(connection);
        for (const std::string& statement : plan.sql) {
            query.set_sql(formkit::widen(statement));
            query.exec_sql();
            // An UPDATE that matches no row succeeds without an error, so the number of changed
            // rows is what shows a missing login. It is read after each statement because
            // sqlite3_changes reports only the latest one.
            if (sqlite3_changes(connection.handle()) == 0) throw failure(not_found);
        }
        return true;
    }
    std::string script;
    // Only a line break is added between statements, so each has to end with its own semicolon for
    // the mysql client to tell them apart.
    for (const std::string& statement : plan.sql) script += statement + "\n";
    panel::ToolCommand command;
    command.program = main_.MysqlTool(L"mysql");
    command.arguments = {Job.dbname};
    command.input = script;
    panel::ToolResult result = main_.RunMysqlTool(command, panel::kApplicationAccount, utf8(AccountPassword()));
    if (!result.succeeded())
        throw failure(L"the application's administrator password could not be changed: " +
                      panel::ToolFailureText(command, result));
    return true;
}

// Collects what the application's configuration needs, has the changes planned, then patches the
// files and runs the remaining statements. It relies on the database step having settled
// Job.dbname or Job.sqlite_name.
void TOneClickToDo::WriteAppDbConfig() {
    panel::AppConfigJob job;
    job.app = ansi(Job.AppName);
    job.target_dir = ansi(Job.TargetDir);
    job.default_path = ansi(Job.Default_Path);
    job.dbname = ansi(Job.dbname);
    job.domain = ansi(Job.domain);
    job.sqlite = Job.sqlite_install;
    wchar_t port[64] = {};
    // A missing my.ini or port entry leaves the text empty, as the default passed here is empty.
    GetPrivateProfileStringW(L"mysqld", L"port", L"", port, 64, (main_.ProgramFolder + L"mysql\\my.ini").c_str());
    job.port = ansi(port);
    job.password = AccountPassword();
    std::wstring folder = panel::short_path_form(main_.ProgramFolder);
    // If no short form is available, the full program folder is used. It must not be empty,
    // because back() is called on it next.
    if (folder.empty()) folder = main_.ProgramFolder;
    if (folder.back() != L'\\') folder += L'\\';
    // With the program folder "C:\panel" and the name "shop" this gives
    // "C:\panel\sqlite\shop.sqlite". For a MySQL installation sqlite_name is not set by its steps,
    // hence the fallback to Default_Path.
    job.sqlite_file = ansi(folder + L"sqlite\\" + (Job.sqlite_name.empty() ? Job.Default_Path : Job.sqlite_name) + L".sqlite");

    const panel::AppConfigPlan plan = panel::PlanAppConfig(job);
    const std::wstring target = without_trailing_delimiter(Job.TargetDir);
    for (const panel::FilePatch& patch : plan.files) {
        const std::wstring path = target + panel::FromCodePage(patch.file, CP_ACP);
        // The whole file is read and patched in memory before it is written, so a read that throws
        // leaves that file as it was.
        panel::write_config_file(path, panel::PatchLines(panel::read_config_file(path), patch.lines));
    }
    if (plan.sql.empty()) return;
    std::string script;
    for (const std::string& statement : plan.sql) script += statement + "\n";
    panel::ToolCommand command;
    command.program = main_.MysqlTool(L"mysql");
    command.arguments = {Job.dbname};
    // The job's texts were given to the planner in the ANSI code page, so the finished script is
    // converted as a whole before the client gets it.
    command.input = utf8(script);
    panel::ToolResult result = main_.RunMysqlTool(command, panel::kApplicationAccount, utf8(job.password));
    if (!result.succeeded())
        throw failure(L"the application's settings in its database could not be changed: " +
                      panel::ToolFailureText(command, result));
}
