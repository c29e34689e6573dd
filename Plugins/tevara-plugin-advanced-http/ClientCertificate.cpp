/*
 * Tests a PKCS#12 container by opening it with OpenSSL, and keeps nothing it extracts.
 */
#include "ClientCertificate.hpp"

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace ClientCertificate {

bool holdsIdentity(const Platform::Bytes& pkcs12, const std::string& passphrase) {
    if (pkcs12.empty())
        return false;
    // d2i_PKCS12 advances the pointer it is given, so it gets a local one.
    const unsigned char* data = pkcs12.data();
    PKCS12* container = d2i_PKCS12(nullptr, &data, static_cast<long>(pkcs12.size()));
    if (!container)
        return false;
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const bool parsed =
        PKCS12_parse(container, passphrase.c_str(), &key, &certificate, &chain) == 1;
    const bool identity = parsed && key && certificate;
    // These may still be null after a failed parse; OpenSSL's free functions accept that.
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(chain, X509_free);
    PKCS12_free(container);
    return identity;
}

} // namespace ClientCertificate
