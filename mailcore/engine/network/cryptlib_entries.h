// The entry points of the loaded cl32.dll, for the TLS units.
#pragma once

#include "mailcore/engine/network/cryptlib_api.h"

struct cryptlib_entries {
    crypt_init_fn init;
    crypt_end_fn end;
    crypt_create_session_fn create_session;
    crypt_destroy_fn destroy_session;
    crypt_set_attribute_fn set_attribute;
    crypt_set_attribute_string_fn set_attribute_string;
    crypt_get_attribute_fn get_attribute;
    crypt_get_attribute_string_fn get_attribute_string;
    crypt_push_data_fn push_data;
    crypt_flush_data_fn flush_data;
    crypt_pop_data_fn pop_data;
    crypt_create_context_fn create_context;
    crypt_destroy_fn destroy_context;
    crypt_generate_key_fn generate_key;
    crypt_create_cert_fn create_cert;
    crypt_destroy_fn destroy_cert;
    crypt_sign_cert_fn sign_cert;
    crypt_keyset_open_fn keyset_open;
    crypt_keyset_close_fn keyset_close;
    crypt_add_private_key_fn add_private_key;
    crypt_add_public_key_fn add_public_key;
    crypt_get_private_key_fn get_private_key;
    crypt_get_public_key_fn get_public_key;
};

// Null while cl32.dll is not loaded; an entry the library lacks is null.
const cryptlib_entries* cryptlib();
const char* keyset_password();
