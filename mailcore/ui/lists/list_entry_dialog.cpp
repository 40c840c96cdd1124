/*
 * Runs the dialog that takes a list's name and membership file, checks them and stores them into
 * the caller's definition. The public entry function parks the definition and the copy switch in
 * two globals, runs the shared callback dialog and puts the former values back. The callback fills
 * the controls, reacts to clicks and writes nothing to the definition until every check on OK has
 * passed. The options of a copy go into one static object, which the caller reads after the dialog
 * returns.
 */
#include "mailcore/ui/lists/list_entry_dialog.h"

#include <cstdio>
#include <cstring>

#include "mailcore/engine/files/directory_path.h"
#include "mailcore/ui/framework/callback_dialog.h"
#include "mailcore/ui/framework/dialog_owner.h"
#include "mailcore/ui/framework/save_file_chooser.h"
#include "mailcore/ui/lists/lists_resources.h"

namespace {

constexpr int kHelpContext = 5;

// The dialog runs through the shared callback procedure, which carries no
// context: the definition being named lives here while it runs (GUI thread).
list_definition* g_definition = nullptr;
bool g_copy = false;

bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Without membership the filters mean nothing; "also not receiving" only
// widens "active only".
void enable_copy_options(HWND dialog) {
    // The loop needs the control ids from IDC_ENTRY_RESET_DATES to IDC_ENTRY_ALSO_NOMAIL to be
    // consecutive. Its last step is then overruled for the "also not receiving" box, which needs
    // both membership and "active only" ticked.
    bool membership = checked(dialog, IDC_ENTRY_MEMBERSHIP);
    for (int id = IDC_ENTRY_RESET_DATES; id <= IDC_ENTRY_ALSO_NOMAIL; ++id)
        EnableWindow(GetDlgItem(dialog, id), membership);
    EnableWindow(GetDlgItem(dialog, IDC_ENTRY_ALSO_NOMAIL), membership && checked(dialog, IDC_ENTRY_ACTIVE_ONLY));
}

// The position of a box is its bit number in list_copy_flag: IDC_ENTRY_SET_PASSWORD stands at
// index 4, and 1 << 4 is 0x10, COPY_SET_PASSWORD. A new option must take the same place in both.
const int kOptionBoxes[] = {IDC_ENTRY_MEMBERSHIP, IDC_ENTRY_MODERATORS, IDC_ENTRY_RESET_DATES,
                            IDC_ENTRY_RESET_POSTINGS, IDC_ENTRY_SET_PASSWORD, IDC_ENTRY_ACTIVE_ONLY,
                            IDC_ENTRY_ALSO_NOMAIL};

void show_options(HWND dialog) {
    const list_copy_options& options = current_list_copy_options();
    for (size_t i = 0; i < sizeof kOptionBoxes / sizeof kOptionBoxes[0]; ++i)
        CheckDlgButton(dialog, kOptionBoxes[i], (options.flags & (1u << i)) ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(dialog, IDC_ENTRY_PASSWORD, options.password);
    // Must come last, because it reads the check marks set by the loop above.
    enable_copy_options(dialog);
}

void read_options(HWND dialog) {
    list_copy_options& options = current_list_copy_options();
    // Wiping first removes the previous password and flags. After an accepted entry that is not a
    // copy they stay empty, so the next copy dialog opens with no box ticked.
    SecureZeroMemory(&options, sizeof options);
    if (!g_copy) return;
    for (size_t i = 0; i < sizeof kOptionBoxes / sizeof kOptionBoxes[0]; ++i)
        if (checked(dialog, kOptionBoxes[i])) options.flags |= 1u << i;
    GetDlgItemTextA(dialog, IDC_ENTRY_PASSWORD, options.password, sizeof options.password);
}

void browse(HWND dialog) {
    char path[MAX_PATH] = "";
    GetDlgItemTextA(dialog, IDC_ENTRY_FILE, path, sizeof path);
    if (!choose_save_file(path, sizeof path, "Membership file")) return;
    // The extension is put on here so that the administrator sees the final path. OK applies it
    // again, which changes nothing on a path already ending in ".mlf".
    set_membership_extension(path, sizeof path);
    SetDlgItemTextA(dialog, IDC_ENTRY_FILE, path);
}

// 1 when the membership file's folder exists or was made at the
// administrator's word.
bool folder_ready(const char* file) {
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof folder, "%s", file);
    char* cut = std::strrchr(folder, '\\');
    // Both separators count, and the later one ends the folder: "C:\lists/new\a.mlf" gives
    // "C:\lists/new".
    if (char* slash = std::strrchr(folder, '/'); slash && (!cut || slash > cut)) cut = slash;
    if (!cut) return true;
    *cut = '\0';
    // A root needs no check: "C:\a.mlf" is cut to "C:", two characters long. "C:\lists\a.mlf"
    // leaves "C:\lists" and goes on to the lookup.
    if (std::strlen(folder) <= 3) return true;
    DWORD attributes = GetFileAttributesA(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    return run_callback_dialog("LISTERR6", nullptr) == IDOK && create_directory_path(folder);
}

int entry_callback(HWND dialog, int event, int id) {
    switch (event) {
    case DE_INIT:
        SendDlgItemMessageA(dialog, IDC_ENTRY_NAME, EM_LIMITTEXT, kListNameMax, 0);
        // One less than the array leaves room for the terminator; the 48-byte password likewise
        // takes 47 characters.
        SendDlgItemMessageA(dialog, IDC_ENTRY_FILE, EM_LIMITTEXT, sizeof g_definition->file - 1, 0);
        SendDlgItemMessageA(dialog, IDC_ENTRY_PASSWORD, EM_LIMITTEXT, sizeof list_copy_options::password - 1, 0);
        SetDlgItemTextA(dialog, IDC_ENTRY_NAME, g_definition->name);
        SetDlgItemTextA(dialog, IDC_ENTRY_FILE, g_definition->file);
        if (g_copy) show_options(dialog);
        return 0;
    case DE_BUTTON:
        if (id == IDC_ENTRY_BROWSE) browse(dialog);
        else if (id >= IDC_ENTRY_MEMBERSHIP && id <= IDC_ENTRY_ALSO_NOMAIL) enable_copy_options(dialog);
        return 0;
    case DE_HELP:
        open_help_context(dialog, kHelpContext);
        return 0;
    // Works on local buffers and refuses with DLG_OVERRIDE at the first failed check, so a refused
    // entry leaves the definition and the options as they were.
    case DE_OK: {
        char name[sizeof g_definition->name] = "";
        char file[sizeof g_definition->file] = "";
        GetDlgItemTextA(dialog, IDC_ENTRY_NAME, name, sizeof name);
        GetDlgItemTextA(dialog, IDC_ENTRY_FILE, file, sizeof file);
        if (const char* error = list_entry_error(name, file)) {
            run_callback_dialog(error, nullptr);
            return DLG_OVERRIDE;
        }
        set_membership_extension(file, sizeof file);
        if (!folder_ready(file)) {
            MessageBeep(MB_ICONEXCLAMATION);
            return DLG_OVERRIDE;
        }
        // The buffers are declared with the sizes of the fields they replace, so copying whole
        // arrays fits exactly.
        std::memcpy(g_definition->name, name, sizeof name);
        std::memcpy(g_definition->file, file, sizeof file);
        read_options(dialog);
        return 0;
    }
    default:
        return 0;
    }
}

}  // namespace

list_copy_options& current_list_copy_options() {
    static list_copy_options options{};
    return options;
}

const char* list_entry_error(const char* name, const char* file) {
    if (!name[0]) return "LISTERR3";
    // Read as unsigned, so bytes from 128 up compare as greater than 127 rather than as negative
    // numbers.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
        if (*c > 127 || std::strchr(" ,:;\"'#*()@?<>/\\{}[]%\r\n\t", *c)) return "LISTERR2";
    if (!file[0]) return "LISTERR4";
    // Reading file[1] needs the empty check above: with at least one character, index 1 is at
    // worst the terminator.
    if (file[1] != ':' && std::strncmp(file, "\\\\", 2) != 0) return "LISTERR5";
    return nullptr;
}

void set_membership_extension(char* path, size_t size) {
    char* dot = std::strrchr(path, '.');
    const char* last_separator = std::strrchr(path, '\\');
    if (const char* slash = std::strrchr(path, '/'); slash && (!last_separator || slash > last_separator))
        last_separator = slash;
    // A dot counts only after the last separator. "C:\lists\team.txt" has its dot at 13 and
    // becomes "C:\lists\team.mlf"; "C:\v1.2\team" has its dot in the folder, so the extension is
    // added at the end.
    size_t stem = dot && (!last_separator || dot > last_separator) ? static_cast<size_t>(dot - path) : std::strlen(path);
    // Five bytes are needed for ".mlf" and its terminator, so a long name is shortened to make
    // room. The size must be at least 5, or the subtraction would wrap.
    if (stem + 5 > size) stem = size - 5;
    std::memcpy(path + stem, ".mlf", 5);
}

INT_PTR run_list_entry_dialog(list_definition* definition, bool copy) {
    // The former values are kept and restored, so a run started inside another gives the outer one
    // its definition back.
    list_definition* outer = g_definition;
    bool outer_copy = g_copy;
    g_definition = definition;
    g_copy = copy;
    INT_PTR result = run_callback_dialog(copy ? "LISTSEC" : "LISTSE", entry_callback);
    g_definition = outer;
    g_copy = outer_copy;
    return result;
}
