/*
 * Translates an address into its synonym target. lookup_synonym tries the address as given first
 * and the form without the tag only after a miss, so an entry for "ann+news" wins over one for
 * "ann".
 */
#include "mailcore/engine/addresses/synonym_file.h"

#include "mailcore/engine/addresses/local_mail_settings.h"
#include "mailcore/engine/addresses/sorted_record_file.h"
#include "mailcore/engine/addresses/subaddress.h"
#include "mailcore/engine/directory/directory_module.h"

int search_synonym_file(char* value_out, const char* address) {
    value_out[0] = '\0';
    if (directory_lookup_synonym(value_out, address)) return 1;
    // Cleared again, so that nothing the module may have written survives a miss.
    value_out[0] = '\0';
    const std::string& path = local_mail_config().synonym_file;
    if (path.empty()) return 0;
    HANDLE file;
    // One attempt without a delay: a file held by another is reported at once, and waiting is left
    // to the caller.
    int opened = open_shared_file(path.c_str(), GENERIC_READ, FILE_SHARE_READ, 1, 0, &file);
    if (opened != SHARED_OPEN_OK) return opened == SHARED_OPEN_BUSY ? -255 : 0;
    int found = search_sorted_records(file, sizeof(synonym_record), kSynonymFieldSize, kSynonymFieldSize,
                                      kSynonymTargetSize - 1, address, value_out);
    CloseHandle(file);
    return found;
}

int lookup_synonym(char* value_out, const char* address) {
    int found = search_synonym_file(value_out, address);
    // A busy file (-255) ends the look-up too: the full address has not been searched for, so a
    // match without the tag could be the wrong one.
    if (found != 0 || !(local_mail_config().autoaddress & AUTOADDRESS_SUBADDRESS)) return found;
    char plain[1024];
    if (!strip_subaddress(plain, sizeof plain, address)) return 0;
    return search_synonym_file(value_out, plain);
}
