#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

// What a keyring look-up found: the secret, nothing, or a failure (the keyring is locked, or
// there is none on this desktop) with its reason.
struct SecretLookup {
    std::optional<std::string> secret;
    std::optional<std::string> failure;
};

// The user's keyring, for the few secrets an app keeps between runs (a sign-in's refresh
// token). Secrets are kept per app (the package's bundle identifier) under a name. Calls and
// their completions on the main thread; secrets never go to the log.
class SecretStore {
public:
    using Stored = std::function<void(std::optional<std::string> failure)>;
    using Found = std::function<void(SecretLookup lookup)>;

    virtual ~SecretStore() = default;
    // `label` is what keyring managers show the user for it.
    virtual void store(const std::string& name, const std::string& label, const std::string& secret,
                       Stored done) = 0;
    virtual void lookup(const std::string& name, Found done) = 0;
    // Removing a secret that is not there succeeds.
    virtual void remove(const std::string& name, Stored done) = 0;

    // The keyring of the desktop (the Secret Service through libsecret) unless one was set.
    static SecretStore& current();
    // Tests put a stand-in in its place; nullptr restores the desktop's.
    static void setCurrent(std::shared_ptr<SecretStore> store);
};

} // namespace Platform
