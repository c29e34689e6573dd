#pragma once

#include "Platform/Json.hpp"

#include <string>

// PKCS#12 containers as the page hands them over. Safe from any thread.
namespace ClientCertificate {

// Whether the container opens with the pass phrase and holds a private key with its
// certificate.
bool holdsIdentity(const Platform::Bytes& pkcs12, const std::string& passphrase);

} // namespace ClientCertificate
