/*
 * Copies a document into the inbox folder through GIO's asynchronous file copy. importDocument
 * makes the folder, settles on a free name and starts the copy; copied runs when the copy ends and
 * hands the new path, or none, to the caller's function. A heap-allocated Import carries what that
 * last step needs.
 */
#include "DocumentImport.hpp"

#include "Platform/GObjectPtr.hpp"
#include "Platform/Log.hpp"

#include <gio/gio.h>
#include <memory>

namespace {

struct Import {
    Platform::GObjectPtr<GFile> source;
    std::filesystem::path destination;
    std::function<void(std::optional<std::filesystem::path>)> done;
};

// Takes back ownership of the Import passed as a raw pointer, so both returns free it, after done
// has run.
void copied(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Import> import(static_cast<Import*>(data));
    GError* error = nullptr;
    if (!g_file_copy_finish(G_FILE(source), result, &error)) {
        Platform::log(Platform::format("Could not copy the chosen document to %s: %s",
                                       import->destination.c_str(), error->message));
        g_clear_error(&error);
        import->done(std::nullopt);
        return;
    }
    import->done(import->destination);
}

// The document's own name, or "document" when it has none that could stand in a folder.
std::string documentName(GFile* file) {
    // The base name may be null, and the string is ours to free, so it is copied first.
    char* base = g_file_get_basename(file);
    std::string name = base ? base : "";
    g_free(base);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return "document";
    return name;
}

} // namespace

// Links aren't followed, so a dangling one still counts as taken. The number goes before the last
// extension: "a.tar.gz" becomes "a.tar-1.gz", and ".profile", which has no extension, becomes
// ".profile-1".
std::filesystem::path unusedPathIn(const std::filesystem::path& inbox, const std::string& name) {
    std::filesystem::path candidate = inbox / name;
    const std::filesystem::path plain(name);
    for (int number = 1;
         std::filesystem::symlink_status(candidate).type() != std::filesystem::file_type::not_found;
         ++number)
        candidate = inbox / (plain.stem().string() + "-" + std::to_string(number) +
                             plain.extension().string());
    return candidate;
}

void importDocument(const std::string& uri, const std::filesystem::path& inbox,
                    std::function<void(std::optional<std::filesystem::path>)> done) {
    if (g_mkdir_with_parents(inbox.c_str(), 0700) != 0) {
        Platform::log(
            Platform::format("Could not create %s: %s", inbox.c_str(), g_strerror(errno)));
        done(std::nullopt);
        return;
    }
    auto source = Platform::GObjectPtr<GFile>::adopt(g_file_new_for_uri(uri.c_str()));
    auto destination = unusedPathIn(inbox, documentName(source.get()));
    auto destinationFile =
        Platform::GObjectPtr<GFile>::adopt(g_file_new_for_path(destination.c_str()));
    // Read before source is moved into the Import below: the order in which arguments are
    // evaluated isn't fixed, so calling source.get() there could come after the move.
    GFile* from = source.get();
    // Never over a file that appeared meanwhile: the copy fails instead.
    g_file_copy_async(from, destinationFile.get(), G_FILE_COPY_NONE, G_PRIORITY_DEFAULT, nullptr,
                      nullptr, nullptr, copied,
                      new Import{std::move(source), std::move(destination), std::move(done)});
}
