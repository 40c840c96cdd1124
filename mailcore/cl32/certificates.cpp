// Certificates: built and self-signed from a key, read from DER or PEM, and
// the attributes the core reads (name, validity, fingerprint).
#include <windows.h>

#include <cstring>
#include <ctime>

#include <mbedtls/sha1.h>

#include "mailcore/cl32/cl32_objects.h"

namespace cl32 {
namespace {

constexpr int kValidityYears = 3;

// A name part for mbedtls's subject text: "," is escaped, and a backslash
// (which could escape nothing else) is refused.
bool escaped(const std::string& text, std::string* out) {
    for (char c : text) {
        // The finished subject is handed to mbedtls as a C string, so an embedded NUL would cut it
        // short there.
        if (c == '\\' || c == '\0') return false;
        if (c == ',') out->push_back('\\');
        out->push_back(c);
    }
    return true;
}

// Joins the parts that are set, in a fixed order: common name "Post, East" and unit "Mail" give
// "CN=Post\, East,OU=Mail". False when a part is refused or when all are empty, so a certificate
// without a subject is not built; out may then hold a partial text.
bool subject_text(const certificate_object& c, std::string* out) {
    struct part {
        const char* key;
        const std::string* value;
    };
    for (const part& p : {part{"CN", &c.common_name}, part{"O", &c.organisation}, part{"OU", &c.unit},
                          part{"emailAddress", &c.email}}) {
        if (p.value->empty()) continue;
        if (!out->empty()) out->push_back(',');
        *out += p.key;
        out->push_back('=');
        if (!escaped(*p.value, out)) return false;
    }
    return !out->empty();
}

// Writes UTC in the form mbedtls takes for validity dates; the fourteen digits and the terminator
// fill out exactly.
void time_text(time_t when, char out[15]) {
    struct tm utc;
    gmtime_s(&utc, &when);
    std::strftime(out, 15, "%Y%m%d%H%M%S", &utc);
}

// mbedtls keeps the full year and months from 1, struct tm counts years from 1900 and months from
// 0: January 2030 becomes tm_year 130 and tm_mon 0. _mkgmtime reads the fields as UTC, where
// mktime would apply the local zone.
int64_t seconds_of(const mbedtls_x509_time& t) {
    struct tm utc{};
    utc.tm_year = t.year - 1900;
    utc.tm_mon = t.mon - 1;
    utc.tm_mday = t.day;
    utc.tm_hour = t.hour;
    utc.tm_min = t.min;
    utc.tm_sec = t.sec;
    return static_cast<int64_t>(_mkgmtime(&utc));
}

// The chain is freed and initialised first because mbedtls appends to a chain that already holds a
// certificate. The DER and the complete flag are set only after a successful parse, so complete
// means that both der and parsed are filled.
int parse_into(certificate_object& c, const bytes& der) {
    mbedtls_x509_crt_free(&c.parsed);
    mbedtls_x509_crt_init(&c.parsed);
    int status = mbedtls_x509_crt_parse_der(&c.parsed, der.data(), der.size());
    if (status != 0) {
        c.fail(CRYPT_CERTINFO_SELFSIGNED, status, mbedtls_text(status));
        return CRYPT_ERROR_BADDATA;
    }
    c.der = der;
    c.complete = true;
    return CRYPT_OK;
}

}  // namespace

int certificate_from_der(const bytes& der) {
    auto c = std::make_shared<certificate_object>();
    if (parse_into(*c, der) != CRYPT_OK) return 0;
    return add_object(c);
}

int set_certificate_text(certificate_object& c, int attribute, const std::string& text) {
    // Names are part of the signed data, so they are fixed once the certificate is complete.
    if (c.complete) return CRYPT_ERROR_PERMISSION;
    switch (attribute) {
    case CRYPT_CERTINFO_COMMONNAME: c.common_name = text; return CRYPT_OK;
    case CRYPT_CERTINFO_ORGANIZATIONNAME: c.organisation = text; return CRYPT_OK;
    case CRYPT_CERTINFO_ORGANIZATIONALUNITNAME: c.unit = text; return CRYPT_OK;
    case CRYPT_CERTINFO_EMAIL: c.email = text; return CRYPT_OK;
    default: return CRYPT_ERROR_PARAM2;
    }
}

int set_certificate_value(certificate_object& c, int attribute, int value) {
    switch (attribute) {
    case CRYPT_CERTINFO_SELFSIGNED:
        if (c.complete) return CRYPT_ERROR_PERMISSION;
        c.self_signed = value != 0;
        return CRYPT_OK;
    case CRYPT_CERTINFO_SUBJECTPUBLICKEYINFO:
        if (c.complete) return CRYPT_ERROR_PERMISSION;
        if (!find<context_object>(value, kind::context)) return CRYPT_ERROR_PARAM3;
        // Only the handle is kept. sign_certificate looks it up again, so the context must still
        // exist when the certificate is signed.
        c.public_key = value;
        return CRYPT_OK;
    case CRYPT_CERTINFO_SUBJECTNAME:
        return CRYPT_OK;  // the subject is the only name this library reads
    case CRYPT_CERTINFO_TRUSTED_IMPLICIT:
        if (!c.complete) return CRYPT_ERROR_NOTINITED;
        // Trust can be given but not withdrawn here: a value of 0 is refused.
        return value ? add_trusted_certificate(c.der) : CRYPT_ERROR_PARAM3;
    default:
        return CRYPT_ERROR_PARAM2;
    }
}

// Builds the certificate from the attributes set before, and completes the object by parsing the
// DER it has just written, the same route an imported certificate takes. Needs the self-signed
// flag, a public key context holding a key, and a signing key.
int sign_certificate(certificate_object& c, context_object& key) {
    if (c.complete) return CRYPT_ERROR_INITED;
    auto subject_key = find<context_object>(c.public_key, kind::context);
    std::string subject;
    if (!c.self_signed || !subject_key || !subject_key->has_key || !key.has_key) return CRYPT_ERROR_NOTINITED;
    if (!subject_text(c, &subject)) return CRYPT_ERROR_PARAM2;
    mbedtls_ctr_drbg_context* rng = random_generator();
    if (!rng) return CRYPT_ERROR_FAILED;

    mbedtls_x509write_cert writer;
    mbedtls_x509write_crt_init(&writer);
    mbedtls_mpi serial;
    mbedtls_mpi_init(&serial);
    unsigned char serial_bytes[16];
    random_bytes(rng, serial_bytes, sizeof serial_bytes);
    serial_bytes[0] &= 0x7F;  // a positive number
    // Keeps the first byte from being zero, so the serial number has its full 16 bytes.
    serial_bytes[0] |= 0x01;
    char from[15], to[15];
    time_t now = std::time(nullptr);
    // Validity begins one day back, so a peer whose clock runs somewhat behind does not find the
    // certificate not yet valid.
    time_text(now - 86400, from);
    // Three years of 365 days make 1095 days from now; leap days are not added.
    time_text(now + static_cast<time_t>(kValidityYears) * 365 * 86400, to);
    int status = mbedtls_mpi_read_binary(&serial, serial_bytes, sizeof serial_bytes);
    mbedtls_x509write_crt_set_version(&writer, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&writer, MBEDTLS_MD_SHA256);
    mbedtls_x509write_crt_set_subject_key(&writer, &subject_key->key);
    mbedtls_x509write_crt_set_issuer_key(&writer, &key.key);
    // Each step runs only while status is 0, so the first failure is the one reported, and the
    // writer and serial are freed on every path below.
    if (!status) status = mbedtls_x509write_crt_set_serial(&writer, &serial);
    if (!status) status = mbedtls_x509write_crt_set_validity(&writer, from, to);
    if (!status) status = mbedtls_x509write_crt_set_subject_name(&writer, subject.c_str());
    // Issuer and subject are the same text, as a self-signed certificate requires.
    if (!status) status = mbedtls_x509write_crt_set_issuer_name(&writer, subject.c_str());
    if (!status) status = mbedtls_x509write_crt_set_subject_key_identifier(&writer);
    bytes buffer(8192);
    int length = 0;
    if (!status) {
        length = mbedtls_x509write_crt_der(&writer, buffer.data(), buffer.size(), random_bytes, rng);
        // A negative result is an mbedtls error code, otherwise it is the number of bytes written.
        if (length < 0) status = length;
    }
    mbedtls_x509write_crt_free(&writer);
    mbedtls_mpi_free(&serial);
    if (status) {
        c.fail(CRYPT_CERTINFO_SELFSIGNED, status, mbedtls_text(status));
        return CRYPT_ERROR_FAILED;
    }
    // The writer fills the end of the buffer.
    return parse_into(c, bytes(buffer.end() - length, buffer.end()));
}

int certificate_attribute(certificate_object& c, int attribute, void* value, int* length) {
    if (!c.complete) return CRYPT_ERROR_NOTINITED;
    switch (attribute) {
    case CRYPT_CERTINFO_DN: {
        char name[1024];
        int written = mbedtls_x509_dn_gets(name, sizeof name, &c.parsed.subject);
        if (written < 0) return CRYPT_ERROR_BADDATA;
        return give_bytes(name, written, value, length);
    }
    case CRYPT_CERTINFO_VALIDFROM:
    case CRYPT_CERTINFO_VALIDTO: {
        // The caller receives a raw time_t of 8 bytes, not text, so its buffer must have that
        // size.
        time_t when = static_cast<time_t>(
            seconds_of(attribute == CRYPT_CERTINFO_VALIDFROM ? c.parsed.valid_from : c.parsed.valid_to));
        return give_bytes(&when, sizeof when, value, length);
    }
    case CRYPT_CERTINFO_FINGERPRINT: {
        unsigned char hash[20];
        // The fingerprint is SHA-1 over the whole DER, signature included, 20 bytes in binary.
        if (mbedtls_sha1_ret(c.der.data(), c.der.size(), hash) != 0) return CRYPT_ERROR_FAILED;
        return give_bytes(hash, sizeof hash, value, length);
    }
    default:
        return CRYPT_ERROR_PARAM2;
    }
}

}  // namespace cl32
