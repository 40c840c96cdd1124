#include "mailcore/engine/addresses/local_mail_settings.h"

#include "mailcore/engine/config/core_config.h"
#include "mailcore/engine/lists/dlist.h"

namespace {
local_mail_settings& stored() {
    static local_mail_settings settings;
    return settings;
}
}  // namespace

void set_local_mail_settings(const local_mail_settings& settings) { stored() = settings; }

const local_mail_settings& local_mail_config() { return stored(); }

namespace {
std::string text_of(const char* value) { return value ? value : ""; }
}  // namespace

void load_local_mail_settings(const core_config& config) {
    local_mail_settings settings;
    settings.robot_name = stored().robot_name;
    settings.myname = text_of(config.myname);
    settings.newmail_path = text_of(config.newmail_path);
    settings.alias_file = text_of(config.aliasfile);
    settings.synonym_file = text_of(config.synfile);
    settings.list_file = text_of(config.listfile);
    settings.postmaster = text_of(config.postmaster);
    settings.nb_name = text_of(config.nb_name);
    settings.noticeboards = config.noticeboards && config.noticeboards[0];
    settings.autoaddress = static_cast<uint32_t>(config.autoaddress);
    settings.alt_forward = config.alt_forward != 0;
    settings.broadcast = config.broadcast != 0;
    settings.receipts = config.receipts != 0;
    settings.change_owner = config.change_owner != 0;
    settings.maxhops = config.maxhops;
    for (list_node* n = config.domains.first; n; n = n->next) {
        auto* entry = static_cast<const key_value_entry*>(dlist_element(&config.domains, n));
        settings.domains.push_back({entry->key, entry->value});
    }
    for (list_node* n = config.groups.first; n; n = n->next) {
        auto* entry = static_cast<const group_entry*>(dlist_element(&config.groups, n));
        settings.groups.push_back({entry->name, entry->host, entry->path});
    }
    settings.domain_list = &config.domains;
    settings.group_list = &config.groups;
    stored() = settings;
}
