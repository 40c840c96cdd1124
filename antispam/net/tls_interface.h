// The TLS plug-in interface of the socket layer. The only variant here,
// TKordTLSNone, does no TLS: every operation that would start, stop or move
// TLS data fails with "TLS is not implemented!", so a socket always takes
// its plain path.
#pragma once

#include <string>

namespace skorvel {

class TKordSocket;

enum TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_SSHv2 };

class TKordCustomTLS {
public:
    explicit TKordCustomTLS(TKordSocket* socket) : socket_(socket) {}
    virtual ~TKordCustomTLS() = default;
    TKordCustomTLS(const TKordCustomTLS&) = delete;
    TKordCustomTLS& operator=(const TKordCustomTLS&) = delete;

    TSSLType SSLType = LT_all;
    std::string KeyPassword, Username, Password, Ciphers, CertificateFile, PrivateKeyFile, Certificate,
        PrivateKey, PFX, PFXfile, TrustCertificateFile, TrustCertificate, CertCA, CertCAFile;
    bool VerifyCert = false;
    std::string SSHChannelType, SSHChannelArg1, SSHChannelArg2;

    virtual bool SelfSignedCertificate(const std::string& host);
    // Copies every setting, not the socket and not the state.
    virtual void AssignSettings(const TKordCustomTLS& other);
    virtual std::string LibraryVersion() const { return std::string(); }
    virtual std::string LibraryName() const { return std::string(); }
    virtual bool StartClient();
    virtual bool StartServer();
    virtual bool StopTls();
    virtual bool StopTlsBothWays();
    virtual int TlsWrite(const void* buffer, int length);
    virtual int TlsRead(void* buffer, int length);
    virtual int TlsPending();
    virtual std::string ProtocolVersion() const { return std::string(); }
    virtual std::string PeerSubject() const { return std::string(); }
    virtual std::string PeerIssuer() const { return std::string(); }
    virtual std::string PeerCommonName() const { return std::string(); }
    virtual std::string PeerFingerprint() const { return std::string(); }
    virtual std::string CertificateInfo() const { return std::string(); }
    virtual std::string CipherName() const { return std::string(); }
    virtual int CipherBits() const { return 0; }
    virtual int CipherAlgorithmBits() const { return 0; }
    virtual int VerifyResult() const { return 1; }

    bool Active() const { return active_; }
    int LastError() const { return lastError_; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    TKordSocket* Socket() const { return socket_; }

protected:
    void NotImplemented();

    TKordSocket* socket_;
    bool active_ = false;
    int lastError_ = 0;
    std::string lastErrorText_;
};

class TKordTLSNone : public TKordCustomTLS {
public:
    using TKordCustomTLS::TKordCustomTLS;
    std::string LibraryVersion() const override { return "Without TLS support"; }
    std::string LibraryName() const override { return "tls_none"; }
};

}  // namespace skorvel
