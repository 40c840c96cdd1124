#include "mailcore/engine/addresses/synonym_file.h"

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/addresses/sorted_record_file.h"
#include "mailcore/engine/addresses/subaddress.h"
#include "mailcore/engine/directory/directory_module.h"

int search_synonym_file(char* value_out, const char* address) {
    value_out[0] = '\0';
    if (directory_lookup_synonym(value_out, address)) return 1;
    value_out[0] = '\0';
    const std::string& path = local_mail_config().synonym_file;
    if (path.empty()) return 0;
    return search_record_file(path.c_str(), 1, 0, sizeof(synonym_record), kSynonymFieldSize, kSynonymFieldSize,
                              kSynonymTargetSize - 1, address, value_out);
}

int lookup_synonym(char* value_out, const char* address) {
    return search_with_subaddress(search_synonym_file, value_out, address);
}
