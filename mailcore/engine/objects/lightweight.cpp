// Objects without a named definition: a module passes its four methods and
// gets a handle; objects with the same methods share one unnamed definition,
// whose slot is freed when the last of them is released.
#include "mailcore/engine/objects/definition_table.h"
#include "mailcore/engine/objects/object_interface.h"
#include "mailcore/engine/objects/object_lock.h"

extern "C" int32_t OIF_CALL oif_create_lightweight_object(oif_handle* handle_out, void* data, const char* types,
                                                          oif_get_attribute_method get_attribute,
                                                          oif_set_attribute_method set_attribute,
                                                          oif_do_method_method do_method,
                                                          oif_dispose_method dispose) {
    if (!handle_out) return OIF_FAILED;
    object_lock_guard guard;
    oif_definition definition = definition_record("", types ? types : "");
    definition.flags = OIF_DEF_LIGHTWEIGHT;
    definition.get_attribute = get_attribute;
    definition.set_attribute = set_attribute;
    definition.do_method = do_method;
    definition.dispose = dispose;
    int32_t index = oif_register(&definition);
    if (index < 0) return OIF_FAILED;
    if (oif_make_handle(index, data, handle_out) != OIF_OK) return OIF_FAILED;
    definition_at(index)->version++;
    return OIF_OK;
}
