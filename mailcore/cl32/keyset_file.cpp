// Keyset files: one private key with its label and its certificate, in a
// text file of our own:
//   CL32 KEYSET 1
//   label: <label>
//   key: pbkdf2-sha256 <iterations> <salt> aes-256-gcm <iv> <tag> <sealed key>
//   certificate: <DER>
// (binary fields in hexadecimal). The private key is sealed with a key
// derived from the keyset password; the certificate is public. A keyset is
// written when it is closed, beside the target and renamed over it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <mbedtls/gcm.h>
#include <mbedtls/md.h>
#include <mbedtls/pkcs5.h>
#include <mbedtls/platform_util.h>

#include "mailcore/cl32/cl32_objects.h"

namespace cl32 {
namespace {

constexpr const char* kMagic = "CL32 KEYSET 1";
// The count is written into each file and read back from there, so changing it affects new keysets
// while older ones still open.
constexpr unsigned kIterations = 20000;

// The high half of each byte comes first: 0xAF gives "AF". bytes_of reverses this.
std::string hex_of(const bytes& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : data) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

bool bytes_of(const std::string& text, bytes* out) {
    // Two digits make one byte, so an odd length cannot be a whole field. "0AFF" gives 0x0A and
    // 0xFF; empty text gives an empty field and succeeds.
    if (text.size() % 2) return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value;
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return false;
        out->push_back(static_cast<unsigned char>(value));
    }
    return true;
}

// The same password, salt and count give the same 32 bytes, the size of an AES-256 key, which is
// how unseal recovers what seal used.
bool derive(const std::string& password, const bytes& salt, unsigned iterations, unsigned char key[32]) {
    mbedtls_md_context_t md;
    mbedtls_md_init(&md);
    // The final 1 asks mbedtls to set up the HMAC state that PBKDF2 runs on.
    bool ok = mbedtls_md_setup(&md, mbedtls_md_info_from_type(MBEDTLS_MD_SHA256), 1) == 0 &&
              mbedtls_pkcs5_pbkdf2_hmac(&md, reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                                        salt.data(), salt.size(), iterations, 32, key) == 0;
    mbedtls_md_free(&md);
    return ok;
}

// What one "key:" line holds. Everything but the password needed to open the key travels with it.
struct sealed_key {
    unsigned iterations = 0;
    bytes salt, iv, tag, data;
};

// A new salt and IV are drawn at each call, so sealing the same key twice under one password gives
// different files. GCM adds no padding: the sealed data is as long as the plain key, and the tag
// is kept apart.
bool seal(const bytes& plain, const std::string& password, const std::string& label, sealed_key* out) {
    mbedtls_ctr_drbg_context* rng = random_generator();
    if (!rng) return false;
    out->iterations = kIterations;
    out->salt.resize(16);
    // Twelve bytes is the IV length GCM uses directly, without hashing it first.
    out->iv.resize(12);
    out->tag.resize(16);
    out->data.resize(plain.size());
    random_bytes(rng, out->salt.data(), out->salt.size());
    random_bytes(rng, out->iv.data(), out->iv.size());
    unsigned char key[32];
    if (!derive(password, out->salt, out->iterations, key)) return false;
    mbedtls_gcm_context gcm;
    mbedtls_gcm_init(&gcm);
    // The label is bound to the sealed key as additional data.
    bool ok = mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, key, 256) == 0 &&
              mbedtls_gcm_crypt_and_tag(&gcm, MBEDTLS_GCM_ENCRYPT, plain.size(), out->iv.data(), out->iv.size(),
                                        reinterpret_cast<const unsigned char*>(label.data()), label.size(),
                                        plain.data(), out->data.data(), out->tag.size(), out->tag.data()) == 0;
    mbedtls_gcm_free(&gcm);
    mbedtls_platform_zeroize(key, sizeof key);
    return ok;
}

// CRYPT_OK, CRYPT_ERROR_WRONGKEY for a wrong password (or a changed file).
int unseal(const sealed_key& s, const std::string& password, const std::string& label, bytes* plain) {
    unsigned char key[32];
    if (!derive(password, s.salt, s.iterations, key)) return CRYPT_ERROR_FAILED;
    plain->resize(s.data.size());
    mbedtls_gcm_context gcm;
    mbedtls_gcm_init(&gcm);
    int status = mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, key, 256);
    if (!status)
        status = mbedtls_gcm_auth_decrypt(&gcm, s.data.size(), s.iv.data(), s.iv.size(),
                                          reinterpret_cast<const unsigned char*>(label.data()), label.size(),
                                          s.tag.data(), s.tag.size(), s.data.data(), plain->data());
    mbedtls_gcm_free(&gcm);
    mbedtls_platform_zeroize(key, sizeof key);
    // A failed tag check means a wrong password, a changed label or changed data; GCM cannot tell
    // which. Whatever was decrypted is wiped so that no caller sees unverified bytes.
    if (status) {
        mbedtls_platform_zeroize(plain->data(), plain->size());
        plain->clear();
        return CRYPT_ERROR_WRONGKEY;
    }
    return CRYPT_OK;
}

// The file's fields; false for a file that is not a keyset.
bool read_file(const std::string& path, std::string* label, std::string* key_line, bytes* certificate) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line)) return false;
    // The file is opened in binary mode and written with CR LF, so getline leaves a CR behind that
    // would spoil the comparison with kMagic.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != kMagic) return false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The fields may come in any order and lines with other names are skipped. 7 is the length
        // of "label: ", as 5 and 13 are for the other prefixes. A missing field leaves its output
        // as it was.
        if (line.rfind("label: ", 0) == 0) {
            *label = line.substr(7);
        } else if (line.rfind("key: ", 0) == 0) {
            *key_line = line.substr(5);
        } else if (line.rfind("certificate: ", 0) == 0) {
            if (!bytes_of(line.substr(13), certificate)) return false;
        }
    }
    return true;
}

// Reads the seven blank-separated fields in the order close_keyset writes them. Other algorithm
// names and a count of 0 are refused, so a new format needs a branch here.
bool parse_key_line(const std::string& text, sealed_key* out) {
    std::istringstream fields(text);
    std::string kdf, cipher, salt, iv, tag, data;
    if (!(fields >> kdf >> out->iterations >> salt >> cipher >> iv >> tag >> data)) return false;
    return kdf == "pbkdf2-sha256" && cipher == "aes-256-gcm" && out->iterations > 0 && bytes_of(salt, &out->salt) &&
           bytes_of(iv, &out->iv) && bytes_of(tag, &out->tag) && bytes_of(data, &out->data);
}

}  // namespace

int open_keyset(keyset_object& k, const char* path, int options) {
    if (!path || !*path) return CRYPT_ERROR_PARAM4;
    k.path = path;
    k.options = options;
    // Creating touches no file yet; path problems show only in close_keyset.
    if (options == CRYPT_KEYOPT_CREATE) return CRYPT_OK;
    std::string key_line;
    // Tested apart from reading so that a missing file is told from one that is not a keyset.
    if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return CRYPT_ERROR_OPEN;
    if (!read_file(path, &k.label, &key_line, &k.certificate)) return CRYPT_ERROR_BADDATA;
    // private_key has two meanings: in a keyset that was read it holds the text of the "key:"
    // line, in one being created the plain DER. keyset_private_key relies on this when it refuses
    // a created keyset.
    k.private_key.assign(key_line.begin(), key_line.end());  // still sealed
    return CRYPT_OK;
}

int close_keyset(keyset_object& k) {
    // Keysets that were only read, or created without anything added, leave the disk alone.
    if (k.options != CRYPT_KEYOPT_CREATE || !k.changed) return CRYPT_OK;
    sealed_key sealed;
    if (!seal(k.private_key, k.password, k.label, &sealed)) return CRYPT_ERROR_FAILED;
    // A name beside the target keeps both on one volume, so the move is a rename and not a copy.
    std::string temporary = k.path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << kMagic << "\r\n"
            << "label: " << k.label << "\r\n"
            << "key: pbkdf2-sha256 " << sealed.iterations << ' ' << hex_of(sealed.salt) << " aes-256-gcm "
            << hex_of(sealed.iv) << ' ' << hex_of(sealed.tag) << ' ' << hex_of(sealed.data) << "\r\n"
            << "certificate: " << hex_of(k.certificate) << "\r\n";
        // Closing flushes the buffer, so a full disk shows in the stream's state before the old
        // file is replaced. The file must also be closed before it can be renamed.
        out.close();
        if (!out) {
            DeleteFileA(temporary.c_str());
            return CRYPT_ERROR_WRITE;
        }
    }
    // Until this succeeds the previous keyset stays as it was; a failure removes only the
    // temporary file.
    if (!MoveFileExA(temporary.c_str(), k.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temporary.c_str());
        return CRYPT_ERROR_WRITE;
    }
    mbedtls_platform_zeroize(k.private_key.data(), k.private_key.size());
    k.changed = false;
    return CRYPT_OK;
}

int keyset_add_private_key(keyset_object& k, context_object& key, const char* password) {
    if (k.options != CRYPT_KEYOPT_CREATE) return CRYPT_ERROR_PERMISSION;
    if (!key.has_key) return CRYPT_ERROR_NOTINITED;
    if (!password || !*password) return CRYPT_ERROR_PARAM3;
    bytes buffer(8192);
    int length = mbedtls_pk_write_key_der(&key.key, buffer.data(), buffer.size());
    if (length < 0) return CRYPT_ERROR_FAILED;
    // mbedtls writes DER at the end of the buffer: 1200 bytes lie at offsets 6992 to 8191. The
    // buffer is wiped once the key is copied out.
    k.private_key.assign(buffer.end() - length, buffer.end());
    mbedtls_platform_zeroize(buffer.data(), buffer.size());
    // The fallback is stored in the file, so a key added without a label must be asked for as
    // "Private key".
    k.label = key.label.empty() ? "Private key" : key.label;
    // Kept until closing, since the key is sealed only then.
    k.password = password;
    k.changed = true;
    return CRYPT_OK;
}

int keyset_add_public_key(keyset_object& k, certificate_object& certificate) {
    if (k.options != CRYPT_KEYOPT_CREATE) return CRYPT_ERROR_PERMISSION;
    // An unsigned certificate has no DER to store.
    if (!certificate.complete) return CRYPT_ERROR_NOTINITED;
    k.certificate = certificate.der;
    k.changed = true;
    return CRYPT_OK;
}

int keyset_private_key(keyset_object& k, const char* label, const char* password, int* context_out) {
    if (!context_out) return CRYPT_ERROR_PARAM2;
    *context_out = 0;
    if (k.options == CRYPT_KEYOPT_CREATE || k.private_key.empty()) return CRYPT_ERROR_NOTFOUND;
    // The match is exact and regards case; a wrong label is reported before the password is tried.
    if (!label || k.label != label) return CRYPT_ERROR_NOTFOUND;
    sealed_key sealed;
    if (!parse_key_line(std::string(k.private_key.begin(), k.private_key.end()), &sealed)) return CRYPT_ERROR_BADDATA;
    bytes plain;
    // A null password is tried as an empty one and normally ends as CRYPT_ERROR_WRONGKEY, because
    // keyset_add_private_key refuses empty passwords.
    int status = unseal(sealed, password ? password : "", k.label, &plain);
    if (status != CRYPT_OK) return status;
    auto context = std::make_shared<context_object>();
    context->algorithm = CRYPT_ALGO_RSA;
    context->label = k.label;
    context->certificate = k.certificate;
    int parsed = mbedtls_pk_parse_key(&context->key, plain.data(), plain.size(), nullptr, 0);
    // The context now has its own copy of the key, so the plain DER is wiped before the result is
    // judged, on failure too.
    mbedtls_platform_zeroize(plain.data(), plain.size());
    if (parsed != 0) return CRYPT_ERROR_BADDATA;
    context->has_key = true;
    *context_out = add_object(context);
    return *context_out ? CRYPT_OK : CRYPT_ERROR_MEMORY;
}

int keyset_public_key(keyset_object& k, const char* label, int* certificate_out) {
    if (!certificate_out) return CRYPT_ERROR_PARAM2;
    *certificate_out = 0;
    // Works on a keyset still being created as well, provided the private key was added too, since
    // that call sets the label.
    if (k.certificate.empty() || !label || k.label != label) return CRYPT_ERROR_NOTFOUND;
    *certificate_out = certificate_from_der(k.certificate);
    return *certificate_out ? CRYPT_OK : CRYPT_ERROR_BADDATA;
}

}  // namespace cl32
