// A throw-away certificate authority for tests: a CA key and certificate made at start-up with
// OpenSSL (EC P-256, valid from an hour ago for a day), server certificates it signs for loopback
// names, and the CA written as PEM to a temporary file that HTTP clients can trust.
#pragma once

#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <string>
#include <vector>

namespace orvi::loopback {

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

struct ServerIdentity {
    KeyPtr key;
    CertPtr certificate;
};

class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(std::string commonName = "Orvi Test CA");
    ~TestCertificateAuthority();  // removes the PEM file

    // A server certificate for the given DNS names and IP addresses (subjectAltName).
    ServerIdentity issueServer(const std::vector<std::string>& dnsNames,
                               const std::vector<std::string>& ipAddresses) const;

    // The CA certificate as PEM, and a temporary file holding it.
    std::string pem() const;
    const std::string& pemPath() const { return pemPath_; }

    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

private:
    KeyPtr key_;
    CertPtr cert_;
    std::string dir_;
    std::string pemPath_;
};

}  // namespace orvi::loopback
