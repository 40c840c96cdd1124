/*
 * Finds the user a mail name stands for. The cache is asked for the account name first; when it
 * gives no final answer, the users are walked and matches compares each account name, then the
 * address forms that full_name_forms derives from the full name. Case is ignored, and the walk
 * stops at the first user that fits.
 */
#include <cstring>
#include <string>
#include <vector>

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "common/text/case_fold.h"
#include "mailcore/engine/users/builtin_users.h"
#include "mailcore/engine/users/user_cache_internal.h"

namespace {

constexpr size_t kMaxNameWords = 20;

// The forms AUTOADDRESS makes of a full name: "Jane Q. Public" gives
// Jane.Q.Public (bit 1) and J.Q.Public (bit 2), with bit 4 also the "_"
// forms. Nothing for fewer than two words.
std::vector<std::string> full_name_forms(const char* full_name, uint32_t bits) {
    std::vector<std::string> forms, words;
    std::string name(full_name);
    // Text from the first comma on is dropped: "Jane Public, Sales" leaves Jane and Public.
    // Without a comma, find gives npos and the whole name stays.
    name = name.substr(0, name.find(','));
    std::string word;
    // The added space closes the last word, which would otherwise not be stored.
    for (char c : name + " ") {
        if (c == ' ' || c == '.' || c == '\t') {
            if (!word.empty() && words.size() < kMaxNameWords) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (words.size() < 2) return forms;
    std::vector<char> separators{'.'};
    if (bits & AUTOADDRESS_UNDERSCORE) separators.push_back('_');
    for (char sep : separators) {
        if (bits & AUTOADDRESS_DOTTED) {
            std::string joined = words[0];
            for (size_t i = 1; i < words.size(); i++) joined += sep + words[i];
            forms.push_back(joined);
        }
        if (bits & AUTOADDRESS_INITIALS) {
            std::string initials;
            // Stored words are never empty, so each has a first letter to take.
            for (size_t i = 0; i + 1 < words.size(); i++) initials += std::string(1, words[i][0]) + sep;
            forms.push_back(initials + words.back());
        }
    }
    return forms;
}

bool matches(const builtin_user& user, const char* wanted, uint32_t autoaddress) {
    if (compare_text_nocase(user.name, wanted) == 0) return true;
    if (!autoaddress) return false;
    for (const std::string& form : full_name_forms(user.full_name, autoaddress))
        if (compare_text_nocase(form.c_str(), wanted) == 0) return true;
    return false;
}

}  // namespace

int find_builtin_user(const char* name, builtin_user* out) {
    uint32_t autoaddress = local_mail_config().autoaddress;
    // The cache answers a name at once; the forms made from full names
    // still need the walk.
    int cached = find_cached_user_by_name(name, out);
    // A hit is final. A miss is final only without AUTOADDRESS, and -1 (no cache) leads to the
    // walk in either case.
    if (cached == 1 || (cached == 0 && !autoaddress)) return cached;
    builtin_user_scan* scan;
    builtin_user user;
    int found = 0;
    for (int more = begin_builtin_user_scan(&user, &scan); more && !found; more = next_builtin_user(&user, scan)) {
        // The loop step runs once more after a match and may overwrite user, so the record is
        // copied out here.
        if (matches(user, name, autoaddress)) {
            *out = user;
            found = 1;
        }
    }
    end_builtin_user_scan(scan);
    return found;
}
