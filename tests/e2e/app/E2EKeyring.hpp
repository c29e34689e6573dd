#pragma once

// The end-to-end tests' keyring: a JSON file (TEVARA_E2E_KEYRING) of secret name to secret, so
// a test sees what the app keeps and a second run of the app finds it again. Completions come
// later on the main loop, as the desktop keyring's do.
#include "Platform/MainLoop.hpp"
#include "Platform/SecretStore.hpp"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

class E2EKeyring final : public Platform::SecretStore {
public:
    explicit E2EKeyring(std::filesystem::path file) : file_(std::move(file)) {}

    void store(const std::string& name, const std::string&, const std::string& secret,
               Stored done) override {
        auto secrets = read();
        secrets[name] = secret;
        write(secrets);
        Platform::MainLoop::post([done = std::move(done)] { done(std::nullopt); });
    }

    void lookup(const std::string& name, Found done) override {
        Platform::SecretLookup found;
        const auto secrets = read();
        if (secrets.contains(name))
            found.secret = secrets[name].get<std::string>();
        Platform::MainLoop::post([done = std::move(done), found] { done(found); });
    }

    void remove(const std::string& name, Stored done) override {
        auto secrets = read();
        secrets.erase(name);
        write(secrets);
        Platform::MainLoop::post([done = std::move(done)] { done(std::nullopt); });
    }

private:
    nlohmann::json read() const {
        std::ifstream in(file_);
        auto secrets = nlohmann::json::parse(in, nullptr, false);
        return secrets.is_object() ? secrets : nlohmann::json::object();
    }
    void write(const nlohmann::json& secrets) const { std::ofstream(file_) << secrets.dump(); }

    std::filesystem::path file_;
};
