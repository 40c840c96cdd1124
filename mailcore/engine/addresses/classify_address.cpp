/*
 * Decides what a mail address stands for: a local target, a foreign address, one to refuse, or one
 * that cannot be settled now. The whole address is tried first as an alias, which restarts the
 * process on its value, and then as a synonym; only after that is it split at the "@", its domain
 * matched against the configured ones and its local part classified. The depth counter, shared by
 * the nested calls, both limits alias chains and tells an address given from outside (depth 0)
 * from one reached through an alias. A lookup that fails for the moment ends in "try later", so
 * that mail is not refused because a file was busy.
 */
#include "mailcore/engine/addresses/classify_address.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "mailcore/engine/addresses/alias_file.h"
#include "mailcore/engine/addresses/groups_and_lists.h"
#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/addresses/synonym_file.h"
#include "mailcore/engine/directory/directory_module.h"
#include "mailcore/engine/messages/system_messages.h"
#include "mailcore/engine/paths/core_paths.h"
#include "common/text/case_fold.h"
#include "mailcore/store/headers/addresses.h"

namespace {

constexpr source_id kAliasSource = 44000;
// Four aliases in a row are followed. A fifth raises the depth to 5, and the call made for its
// value gives up.
constexpr int kMaxDepth = 4;

const char* const kSpecialPrefixes[] = {"file:", "tfile:", "public:", "daemon:", "filter:"};

// Cuts text that does not fit and ends it with a zero, given a size above 0.
void put(char* out, int size, const std::string& text) { std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str()); }

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// Special targets, "verp." addresses, lists, the postmaster, the robot,
// synonyms, groups, noticeboards, then the users.
int classify_local_part(const std::string& local, char* user_out, char* host_out) {
    const local_mail_settings& config = local_mail_config();
    const char* text = local.c_str();
    for (const char* prefix : {"file:", "tfile:"}) {
        if (starts_with_nocase(text, prefix)) {
            // The target must exist already; a missing file refuses the address instead of being
            // accepted and failing at delivery.
            if (path_kind(text + std::strlen(prefix)) != 1) return ADDRESS_REFUSED;
            put(user_out, kResolvedUserSize, local);
            return ADDRESS_LOCAL;
        }
    }
    if (starts_with_nocase(text, "public:")) {
        // 7 is the length of "public:". The folder is checked without surrounding blanks, but
        // user_out receives the text as it was written.
        std::string folder = trimmed(local.substr(7));
        if (path_kind(folder.c_str()) != 2) return ADDRESS_REFUSED;
        put(user_out, kResolvedUserSize, local);
        return ADDRESS_LOCAL;
    }
    if (starts_with_nocase(text, "daemon:") || starts_with_nocase(text, "filter:")) {
        put(user_out, kResolvedUserSize, local);
        return ADDRESS_LOCAL;
    }
    if (starts_with_nocase(text, "verp.")) {
        put(user_out, 128, local);
        return ADDRESS_LOCAL;
    }
    if (is_list_name(text)) {
        // Lists are handed on with a leading colon, added when missing: "news" and ":news" both
        // become ":news".
        put(user_out, kResolvedUserSize, local[0] == ':' ? local : ":" + local);
        return ADDRESS_LOCAL;
    }
    if (compare_text_nocase(text, "POSTMASTER") == 0) {
        // With no postmaster configured the name is refused here and does not go on to the user
        // lookup.
        if (config.postmaster.empty()) return ADDRESS_REFUSED;
        put(user_out, kResolvedUserSize, config.postmaster);
        return ADDRESS_LOCAL;
    }
    if (!config.robot_name.empty() && compare_text_nocase(text, config.robot_name.c_str()) == 0) {
        put(user_out, kResolvedUserSize, config.robot_name);
        return ADDRESS_LOCAL;
    }
    char synonym[kResolvedUserSize];
    int found = lookup_synonym(synonym, text);
    // The later steps must not run after a failed lookup: they could end in a refusal for a name
    // that does exist.
    if (found < 0) return ADDRESS_TRY_LATER;
    if (found) {
        put(user_out, kResolvedUserSize, synonym);
        return ADDRESS_LOCAL;
    }
    char group_host[kResolvedHostSize] = "";
    if (lookup_group(text, group_host, nullptr)) {
        put(user_out, 129, local);
        // Written only when the group names a host, so that one already set from the domain entry
        // is kept.
        if (group_host[0]) put(host_out, kResolvedHostSize, group_host);
        return ADDRESS_LOCAL;
    }
    // A noticeboard address has the configured name after its first percent sign, as in
    // "topic%name"; a different name falls through to the users.
    size_t percent = local.find('%');
    if (config.noticeboards && percent != std::string::npos &&
        compare_text_nocase(local.c_str() + percent + 1, config.nb_name.c_str()) == 0) {
        put(user_out, kResolvedUserSize, local);
        return ADDRESS_LOCAL;
    }
    char user[kResolvedUserSize], answer[kResolvedUserSize] = "";
    put(user, sizeof user, local);
    int local_user = is_local_user(host_out, user, answer);
    // Like the negative answers above, -255 means undecided and must not become a refusal.
    if (local_user == -255) return ADDRESS_TRY_LATER;
    if (local_user > 0) {
        put(user_out, kResolvedUserSize, user);
        return ADDRESS_LOCAL;
    }
    return ADDRESS_REFUSED;
}

}  // namespace

// Skips blanks, tabs and double quotes in any mixture before comparing, so a space and a quote in
// front of "FILE:" do not hide it.
int is_special_target(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '"') text++;
    for (const char* prefix : kSpecialPrefixes)
        if (starts_with_nocase(text, prefix)) return 1;
    return 0;
}

int classify_address(const char* address, char* user_out, char* host_out) {
    int depth = 0;
    return resolve_address(address, user_out, host_out, &depth);
}

// Clears both outputs before anything else, so they hold valid strings on each return. depth must
// point to 0 for an address from outside; the recursion raises it and does not lower it again.
int resolve_address(const char* address, char* user_out, char* host_out, int* depth) {
    user_out[0] = '\0';
    host_out[0] = '\0';
    if (*depth > kMaxDepth) {
        write_system_message(kAliasSource, MSG_NORMAL, "Core: Alias recursion error.");
        return ADDRESS_NON_LOCAL;
    }
    char bare[1024];
    if (!address || !extract_address(bare, address, sizeof bare)) return ADDRESS_REFUSED;
    std::string text = trimmed(bare);
    // The empty return path of delivery reports is answered directly, before the alias and synonym
    // lookups.
    if (text == "<>") {
        put(user_out, kResolvedUserSize, "<MailSystem>");
        return ADDRESS_ALIASED;
    }
    // Special targets are reached only through an alias: whoever writes the
    // address must not name a file or a DLL, whatever blanks, quotes or case
    // surround the prefix.
    if (*depth == 0 && is_special_target(text.c_str())) return ADDRESS_REFUSED;
    // An address with nothing in it is treated as the postmaster's, and takes the alias lookup
    // below like a written one.
    if (text.empty()) text = "postmaster";

    char value[kAliasFieldSize + 1];
    // The full text is looked up, domain included, so an alias can redirect an address whose
    // domain is not local.
    int aliased = lookup_alias(value, text.c_str());
    if (aliased < 0) return ADDRESS_TRY_LATER;
    if (aliased) {
        // Raised before the nested call, which lets the alias's value name a special target and
        // makes a circle of aliases end.
        ++*depth;
        int result = resolve_address(value, user_out, host_out, depth);
        // Since the depth stays raised, each outer call sees the broken chain here as well;
        // without this test the next line would turn it into ADDRESS_ALIASED.
        if (*depth > kMaxDepth) return ADDRESS_NON_LOCAL;  // the chain was broken off
        // An alias whose value lies elsewhere is still known here, so "non-local" becomes
        // "aliased"; other results pass through unchanged.
        return result != ADDRESS_NON_LOCAL ? result : ADDRESS_ALIASED;
    }
    char synonym[kResolvedUserSize];
    int found = lookup_synonym(synonym, text.c_str());
    if (found < 0) return ADDRESS_TRY_LATER;
    if (found) {
        put(user_out, kResolvedUserSize, synonym);
        return ADDRESS_LOCAL;
    }

    size_t at = text.find('@');
    // A "!" without an "@" marks an old UUCP-style path through other hosts.
    if (at == std::string::npos && text.find('!') != std::string::npos) return ADDRESS_NON_LOCAL;
    // "user@local@elsewhere" names no one mailbox: read one way it is local,
    // another way it is relayed through whichever host takes the rest.
    if (at != std::string::npos && at != 0 && text.find('@', at + 1) != std::string::npos) return ADDRESS_REFUSED;
    std::string local = trimmed(at == std::string::npos ? text : text.substr(0, at));
    // Blanks around the "@" are dropped. "bob@" gives an empty domain and is handled like plain
    // "bob".
    std::string domain = at == std::string::npos ? std::string() : trimmed(text.substr(at + 1));
    bool local_from_key = false;
    if (!domain.empty()) {
        const local_domain* entry = nullptr;
        // The first entry that matches without regard to case wins, so the order of the configured
        // domains matters if one is listed twice.
        for (const local_domain& d : local_mail_config().domains) {
            if (compare_text_nocase(d.domain.c_str(), domain.c_str()) == 0) {
                entry = &d;
                break;
            }
        }
        if (!entry) return ADDRESS_NON_LOCAL;
        if (starts_with_nocase(entry->key.c_str(), "Daemon:")) {
            // The key replaces the local part, so whatever stands before the "@", mail for this
            // domain goes to the same daemon.
            local = entry->key;
            local_from_key = true;
        } else if (starts_with_nocase(entry->key.c_str(), "DM=")) {
            // "DM=srv/bob" gives host "srv" and local part "bob"; "DM=bob" gives "bob" and leaves
            // the host empty. Either way the written local part is dropped.
            std::string rest = entry->key.substr(3);
            size_t slash = rest.find('/');
            if (slash == std::string::npos) {
                local = rest;
            } else {
                put(host_out, kResolvedHostSize, rest.substr(0, slash));
                local = rest.substr(slash + 1);
            }
            local_from_key = true;
        } else {
            // An ordinary key is the host, and the local part stays as written.
            put(host_out, kResolvedHostSize, entry->key);
        }
    }
    // The local part of a directly given address may not name a special
    // target either (a prefix hidden behind blanks or quotes inside angle
    // brackets); one set by a domain entry is the administrator's.
    if (*depth == 0 && !local_from_key && is_special_target(local.c_str())) return ADDRESS_REFUSED;
    return classify_local_part(local, user_out, host_out);
}
