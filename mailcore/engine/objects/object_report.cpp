// The object interface's report: the registered definitions and the objects
// still alive, written on request (a module's diagnostics, or the core at
// shut-down).
#include <windows.h>

#include <cstdio>

#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/instance_table.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/objects/object_lock.h"

// Writes a text report: a local time stamp, the number of definitions in use, the number of live
// objects and the memory both tables take. The flag bits add a list after the matching count; the
// counts themselves are written in any case. The object lock is taken once the file is open and
// held until return, so counts, lists and sizes describe the same moment. Write errors are not
// checked line by line but gathered at the end.
enum report_flags : uint32_t {
    REPORT_DEFINITIONS = 1,
    REPORT_INSTANCES = 2,
};

namespace {

// The fields have a fixed width and may be filled without a closing zero, so both the length scan
// and the printing stop at width.
void print_field(FILE* file, const char* field, size_t width) {
    std::fprintf(file, "%.*s", static_cast<int>(strnlen(field, width)), field);
}

}  // namespace

extern "C" int32_t OIF_CALL oif_report(const char* path, uint32_t flags) {
    if (!path) return OIF_REPORT_NOT_CREATED;
    // Mode "w" empties an existing file at once, so an earlier report at this path is lost even if
    // writing fails later.
    FILE* file = std::fopen(path, "w");
    if (!file) return OIF_REPORT_NOT_CREATED;
    object_lock_guard guard;

    SYSTEMTIME now;
    GetLocalTime(&now);
    std::fprintf(file, "Object Interface Report at %04u-%02u-%02u %02u:%02u:%02u\n", now.wYear, now.wMonth,
                 now.wDay, now.wHour, now.wMinute, now.wSecond);

    int definitions = 0;
    for (int32_t i = 0; i < definition_slots(); ++i) {
        if (definition_used(definition_at(i))) ++definitions;
    }
    std::fprintf(file, "%d active object definitions.\n", definitions);
    if (flags & REPORT_DEFINITIONS) {
        for (int32_t i = 0; i < definition_slots(); ++i) {
            const oif_definition* d = definition_at(i);
            if (!definition_used(d)) continue;
            std::fprintf(file, "   %d: Name='", static_cast<int>(i));
            print_field(file, d->name, sizeof d->name);
            std::fprintf(file, "', Types='");
            print_field(file, d->types, sizeof d->types);
            std::fprintf(file, "'\n");
        }
        std::fprintf(file, "\n");
    }

    int instances = 0;
    // Both instance loops start at slot 1 and leave slot 0 out. A sequence of 0 marks a free slot,
    // as live handles carry 1 to 1021.
    for (uint32_t i = 1; i < instance_slots(); ++i) {
        if (instance_at(i)->sequence != 0) ++instances;
    }
    std::fprintf(file, "%d unfreed object instances.\n", instances);
    if (flags & REPORT_INSTANCES) {
        for (uint32_t i = 1; i < instance_slots(); ++i) {
            const instance_entry* entry = instance_at(i);
            if (entry->sequence == 0) continue;
            // Definitions can be stacked over an object; the name printed is that of the first in
            // its list.
            const oif_definition* d = definition_at(entry->definitions[0]);
            // Prints the handle value that modules hold: slot 5 with sequence 2 gives 2 * 2^22 +
            // 5, shown as 800005.
            std::fprintf(file, "   %u: Object %lX, name='", static_cast<unsigned>(i),
                         static_cast<unsigned long>(make_handle_value(i, entry->sequence)));
            print_field(file, d->name, sizeof d->name);
            std::fprintf(file, "'\n");
        }
        std::fprintf(file, "\n");
    }

    // Free slots count too, as this is the table's size and not its use: 100 slots of 426 bytes
    // give 42600.
    std::fprintf(file, "Object definition table occupies %ld bytes.\n",
                 static_cast<long>(definition_slots() * sizeof(oif_definition)));
    std::fprintf(file, "Object instance table occupies %ld bytes.\n",
                 static_cast<long>(instance_slots() * sizeof(instance_entry)));
    bool written = std::ferror(file) == 0;
    // fclose stands first in the condition so that the file is closed even after a failed write;
    // it also flushes buffered text, so it can itself reveal a full disk.
    written = std::fclose(file) == 0 && written;
    return written ? OIF_OK : OIF_REPORT_NOT_CREATED;
}
