/*
 * Builds short-lived certificates with OpenSSL: the constructor makes a self-signed P-256
 * authority and writes its certificate to a temporary folder, and issueServer() signs server
 * certificates with the authority's key. Both keep one order: makeCert() fills the common fields,
 * the issuer name and extensions follow, and the signature comes last because it covers all of
 * them. The folder goes with the object.
 */
#include "testing/loopback/TestCertificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace orvi::loopback {
namespace {

KeyPtr makeKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) throw std::runtime_error("test CA: key generation failed");
    return key;
}

// The context carries issuer and subject because values such as "hash" and "keyid:always" are
// worked out from those certificates. X509_add_ext stores a copy, so the extension is freed here.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (ext == nullptr) throw std::runtime_error("test CA: bad extension " + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

CertPtr makeCert(EVP_PKEY* subjectKey, const std::string& commonName) {
    CertPtr cert(X509_new());
    // Versions count from 0, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clears the top bit, so the serial fits in 16 bytes without an extra sign byte: 0x9c becomes
    // 0x1c.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour back leaves room for a clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(std::string commonName) : key_(makeKey()) {
    cert_ = makeCert(key_.get(), commonName);
    X509_set_issuer_name(cert_.get(), X509_get_subject_name(cert_.get()));
    addExtension(cert_.get(), cert_.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert_.get(), cert_.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // issueServer() depends on this identifier: "keyid:always" copies it from the authority's
    // certificate and fails when there is none.
    addExtension(cert_.get(), cert_.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(cert_.get(), key_.get(), EVP_sha256()) == 0)
        throw std::runtime_error("test CA: signing failed");

    std::string tmpl = (std::filesystem::temp_directory_path() / "orvi-ca-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so tmpl holds the real path afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("test CA: no temporary folder");
    dir_ = tmpl;
    pemPath_ = dir_ + "/ca.pem";
    std::ofstream(pemPath_, std::ios::binary) << pem();
}

TestCertificateAuthority::~TestCertificateAuthority() {
    std::error_code ec;
    // With the error code argument, a failed removal does not throw out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}

ServerIdentity TestCertificateAuthority::issueServer(const std::vector<std::string>& dnsNames,
                                                     const std::vector<std::string>& ipAddresses) const {
    ServerIdentity id;
    id.key = makeKey();
    std::string cn =
        dnsNames.empty() ? (ipAddresses.empty() ? "localhost" : ipAddresses.front()) : dnsNames.front();
    id.certificate = makeCert(id.key.get(), cn);
    X509_set_issuer_name(id.certificate.get(), X509_get_subject_name(cert_.get()));
    std::string san;
    // Both lists end up in one comma-separated value: DNS names a and b give "DNS:a,DNS:b". When
    // both are empty the extension is left out.
    for (const auto& d : dnsNames) san += (san.empty() ? "" : ",") + std::string("DNS:") + d;
    for (const auto& ip : ipAddresses) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
    addExtension(id.certificate.get(), cert_.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(id.certificate.get(), cert_.get(), NID_key_usage,
                 "critical,digitalSignature,keyEncipherment");
    addExtension(id.certificate.get(), cert_.get(), NID_ext_key_usage, "serverAuth");
    if (!san.empty()) addExtension(id.certificate.get(), cert_.get(), NID_subject_alt_name, san);
    addExtension(id.certificate.get(), cert_.get(), NID_authority_key_identifier, "keyid:always");
    if (X509_sign(id.certificate.get(), key_.get(), EVP_sha256()) == 0) {
        throw std::runtime_error("test CA: signing failed");
    }
    return id;
}

std::string TestCertificateAuthority::pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert_.get());
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // data points into memory the BIO owns, so the text is copied before BIO_free.
    std::string out(data, static_cast<size_t>(n));
    BIO_free(bio);
    return out;
}

}  // namespace orvi::loopback
