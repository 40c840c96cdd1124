/*
 * Gives the TLS interface its default behaviour, which is to refuse. The operations that start,
 * stop or move data record the same error through NotImplemented and return a failure value. None
 * of them sets active_, so a socket that asks Active() first does not get here for its data.
 */
#include "antispam/net/tls_interface.h"

namespace skorvel {

void TKordCustomTLS::NotImplemented() {
    lastError_ = -1;
    lastErrorText_ = "TLS is not implemented!";
}

bool TKordCustomTLS::SelfSignedCertificate(const std::string&) { return false; }

// Copies field by field, so a setting added to the class has to be added here as well. The target
// keeps its own socket, active flag and last error.
void TKordCustomTLS::AssignSettings(const TKordCustomTLS& other) {
    SSLType = other.SSLType;
    KeyPassword = other.KeyPassword;
    Username = other.Username;
    Password = other.Password;
    Ciphers = other.Ciphers;
    CertificateFile = other.CertificateFile;
    PrivateKeyFile = other.PrivateKeyFile;
    Certificate = other.Certificate;
    PrivateKey = other.PrivateKey;
    PFX = other.PFX;
    PFXfile = other.PFXfile;
    TrustCertificateFile = other.TrustCertificateFile;
    TrustCertificate = other.TrustCertificate;
    CertCA = other.CertCA;
    CertCAFile = other.CertCAFile;
    VerifyCert = other.VerifyCert;
    SSHChannelType = other.SSHChannelType;
    SSHChannelArg1 = other.SSHChannelArg1;
    SSHChannelArg2 = other.SSHChannelArg2;
}

bool TKordCustomTLS::StartClient() {
    NotImplemented();
    return false;
}

bool TKordCustomTLS::StartServer() {
    NotImplemented();
    return false;
}

bool TKordCustomTLS::StopTls() {
    NotImplemented();
    return false;
}

bool TKordCustomTLS::StopTlsBothWays() {
    NotImplemented();
    return false;
}

// The result is negative because 0 would read as a count; the TCP socket turns a negative value
// into an error.
int TKordCustomTLS::TlsWrite(const void*, int) {
    NotImplemented();
    return -1;
}

int TKordCustomTLS::TlsRead(void*, int) {
    NotImplemented();
    return -1;
}

// Returns 0 rather than -1, since callers use the result as a number of waiting bytes.
int TKordCustomTLS::TlsPending() {
    NotImplemented();
    return 0;
}

}  // namespace skorvel
