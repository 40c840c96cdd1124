// What the export and import dialogs share: the databases of the server
// (the sub-folders of mysql\data) and the database a script goes into.
#pragma once

#include <string>
#include <vector>

class TForm1;

namespace panel {

// The folder names of mysql\data beside the panel, in the order the file
// system gives them. A name beginning with "-" is left out: given to a
// tool it would be taken for an option.
std::vector<std::wstring> DatabaseFolders(const TForm1& main);

// Creates the database when it does not exist yet, as the panel's
// superuser; false (with the tool's words in failure) when that failed.
bool CreateDatabase(TForm1& main, const std::wstring& name, std::wstring& failure);

// Imports the script into the database (none: the script chooses its own)
// as the panel's superuser; false with the tool's words in failure.
bool ImportScript(TForm1& main, const std::wstring& script, const std::wstring& database, std::wstring& failure);

// The database a script file is imported into: its file name without the
// extension ".sql" (any case).
std::wstring DatabaseNameOfScript(const std::wstring& path);

}  // namespace panel
