/*
 * Keeps secrets in the desktop keyring through libsecret's asynchronous calls. Each operation puts
 * its attributes and callback in a heap-allocated Call and passes it as user data; the completion
 * lambda takes it back, finishes the operation, reports through the callback and frees it.
 * current() chooses between this keyring and an installed replacement.
 */
#include "Platform/SecretStore.hpp"

#include "Platform/AppPackage.hpp"

#include <libsecret/secret.h>
#include <mutex>

namespace Platform {

namespace {

// Static, so the pointer stays valid for operations still under way. The attribute names must
// equal the keys that Attributes inserts, and the null name ends the list.
const SecretSchema* schema() {
    static const SecretSchema value = {
        "org.ostrel.tevara.Secret",
        SECRET_SCHEMA_NONE,
        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

// The attributes that find one app's secret; the strings must outlive the table.
struct Attributes {
    std::string application = AppPackage::main()->bundleIdentifier();
    std::string name;
    // Made without free functions: the table owns neither keys nor values and only points into the
    // strings above.
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);

    explicit Attributes(std::string secretName) : name(std::move(secretName)) {
        g_hash_table_insert(table, const_cast<char*>("application"), application.data());
        g_hash_table_insert(table, const_cast<char*>("name"), name.data());
    }
    ~Attributes() { g_hash_table_unref(table); }
    // A copy would share the table, which points into the first object's strings, and release it
    // twice.
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// Takes ownership of the error and frees it, so the caller's pointer must not be used afterwards.
// A null error or message gives the general text.
std::string takeMessage(GError* error) {
    std::string text = error && error->message ? error->message : "unknown keyring failure";
    g_clear_error(&error);
    return text;
}

// Holds what has to outlive the starting call. Attributes is built directly in its place here,
// never moved, so the table's pointers into its strings stay right.
template <class Done> struct Call {
    Attributes attributes;
    Done done;
};

class DesktopKeyring final : public SecretStore {
public:
    void store(const std::string& name, const std::string& label, const std::string& secret,
               Stored done) override {
        auto* call = new Call<Stored>{Attributes(name), std::move(done)};
        secret_password_storev(
            schema(), call->attributes.table, SECRET_COLLECTION_DEFAULT, label.c_str(),
            secret.c_str(), nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                // Ownership returns here, so the Call is deleted when the lambda ends, after done
                // has run.
                std::unique_ptr<Call<Stored>> call(static_cast<Call<Stored>*>(data));
                GError* error = nullptr;
                if (secret_password_store_finish(result, &error))
                    call->done(std::nullopt);
                else
                    call->done(takeMessage(error));
            },
            call);
    }

    void lookup(const std::string& name, Found done) override {
        auto* call = new Call<Found>{Attributes(name), std::move(done)};
        secret_password_lookupv(
            schema(), call->attributes.table, nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Call<Found>> call(static_cast<Call<Found>*>(data));
                GError* error = nullptr;
                gchar* secret = secret_password_lookup_finish(result, &error);
                SecretLookup found;
                // Three outcomes: an error fills failure, a match fills secret, and a lookup that
                // finds nothing leaves both as they were.
                if (error)
                    found.failure = takeMessage(error);
                else if (secret)
                    found.secret = secret;
                // Wipes the keyring's copy of the secret before letting it go.
                secret_password_free(secret);
                call->done(std::move(found));
            },
            call);
    }

    void remove(const std::string& name, Stored done) override {
        auto* call = new Call<Stored>{Attributes(name), std::move(done)};
        secret_password_clearv(
            schema(), call->attributes.table, nullptr,
            [](GObject*, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Call<Stored>> call(static_cast<Call<Stored>*>(data));
                GError* error = nullptr;
                secret_password_clear_finish(result, &error);
                // The error decides, not the returned flag, which is also false when nothing
                // matched; removing an absent secret therefore counts as success.
                if (error)
                    call->done(takeMessage(error));
                else
                    call->done(std::nullopt);
            },
            call);
    }
};

// Guards replacement, which current() reads and setCurrent() writes.
std::mutex currentMutex;
std::shared_ptr<SecretStore> replacement;

} // namespace

SecretStore& SecretStore::current() {
    static DesktopKeyring desktop;
    std::lock_guard lock(currentMutex);
    // An empty replacement means the desktop keyring, so setCurrent(nullptr) brings it back.
    return replacement ? *replacement : desktop;
}

void SecretStore::setCurrent(std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(currentMutex);
    replacement = std::move(store);
}

} // namespace Platform
