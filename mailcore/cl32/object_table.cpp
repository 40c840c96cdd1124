/*
 * Keeps the process-wide table that turns integer handles into shared objects, and beside it the
 * one random generator and the helpers that hand results and error texts to callers. An object
 * enters through add_object and leaves by handle and kind, or with all the others at once. A
 * lookup shares ownership, so an object still in use outlives its removal. The table and the
 * generator have separate locks, and the generator is seeded on its first request.
 */
#include <windows.h>

#include <cstring>
#include <map>
#include <mutex>

#include <mbedtls/entropy.h>
#include <mbedtls/error.h>

#include "mailcore/cl32/cl32_objects.h"

namespace cl32 {
namespace {

std::mutex table_lock;
std::map<int, std::shared_ptr<object>> table;
int next_handle = 100;

std::mutex random_lock;
mbedtls_entropy_context entropy;
mbedtls_ctr_drbg_context generator;
bool seeded = false;

int option_118 = 1;

}  // namespace

int add_object(std::shared_ptr<object> item) {
    std::lock_guard<std::mutex> hold(table_lock);
    // Stops short of int overflow: the last handle given is 0x7FFFFFEF, and after that the answer
    // is 0. Handles are not used again, even once their objects are removed.
    if (next_handle >= 0x7FFFFFF0) return 0;
    int handle = next_handle++;
    table[handle] = std::move(item);
    return handle;
}

std::shared_ptr<object> find_object(int handle) {
    std::lock_guard<std::mutex> hold(table_lock);
    auto found = table.find(handle);
    return found == table.end() ? nullptr : found->second;
}

bool remove_object(int handle, kind k) {
    std::shared_ptr<object> item;
    {
        std::lock_guard<std::mutex> hold(table_lock);
        auto found = table.find(handle);
        if (found == table.end() || found->second->type != k) return false;
        item = std::move(found->second);
        table.erase(found);
    }
    return true;  // freed here, outside the lock, unless still in use
}

void remove_all_objects() {
    std::map<int, std::shared_ptr<object>> old;
    // Taken after old is declared, so it is released before old goes out of scope and frees the
    // objects.
    std::lock_guard<std::mutex> hold(table_lock);
    old.swap(table);
}

mbedtls_ctr_drbg_context* random_generator() {
    std::lock_guard<std::mutex> hold(random_lock);
    if (!seeded) {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&generator);
        static const unsigned char personal[] = "cl32.dll";
        if (mbedtls_ctr_drbg_seed(&generator, mbedtls_entropy_func, &entropy, personal, sizeof personal - 1) != 0) {
            // seeded stays false here, so the next request starts again with freshly initialised
            // contexts.
            mbedtls_ctr_drbg_free(&generator);
            mbedtls_entropy_free(&entropy);
            return nullptr;
        }
        seeded = true;
    }
    return &generator;
}

// The generator is shared by every session and key: one caller at a time.
int random_bytes(void* context, unsigned char* out, size_t length) {
    std::lock_guard<std::mutex> hold(random_lock);
    return mbedtls_ctr_drbg_random(context, out, length);
}

void set_option_118(int value) { option_118 = value; }

int give_bytes(const void* data, int size, void* value, int* length) {
    if (!length) return CRYPT_ERROR_PARAM4;
    if (value) {
        // With a 5-byte result and *length at 3, nothing is copied and *length stays 3. A null
        // value skips this test and only learns the size.
        if (*length < size) return CRYPT_ERROR_OVERFLOW;
        std::memcpy(value, data, static_cast<size_t>(size));
    }
    *length = size;
    return CRYPT_OK;
}

std::string mbedtls_text(int code) {
    char text[160];
    mbedtls_strerror(code, text, sizeof text);
    return text;
}

}  // namespace cl32
