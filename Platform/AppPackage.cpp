/*
 * Reads an app folder's Info.plist once into JSON, then answers lookups of its values and of files
 * under the folder. The constructor settles the root path first, because the list is read from
 * there. readPropertyListDictionary() has libplist parse the bytes and converts the tree through
 * toJson(), which recurses by way of the array and dictionary helpers. A list that cannot be read
 * or converted gives an empty object, so the name and identifier getters use their fallbacks. The
 * running app's package sits behind one mutex and is handed out as a shared pointer.
 */
#include "Platform/AppPackage.hpp"

#include "Platform/BinaryPropertyListKeys.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <glib.h>
#include <limits>
#include <mutex>
#include <plist/plist.h>

namespace Platform {

namespace {

// Property-list dates count seconds from 2001-01-01T00:00:00Z.
constexpr std::int64_t propertyListEpochInUnixSeconds = 978307200;
// Far deeper than any real information list; the limit keeps the recursive conversion from
// running off the stack on a hostile file.
constexpr int maximumNesting = 256;

// plist_t is a plain void pointer, so unique_ptr needs this to free the tree. Freeing the root
// frees its children too.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(node); }
};
using PlistPointer = std::unique_ptr<void, PlistDeleter>;

// libplist hands out malloc'ed texts; they may hold bytes that are not UTF-8, which would make
// every later JSON dump throw, so such bytes become U+FFFD.
std::string takeText(char* text) {
    if (!text)
        return {};
    std::string result = validUTF8(text);
    std::free(text);
    return result;
}

// A string's text up to its first NUL byte. An XML string may hold NUL bytes: libplist keeps
// only the text before the first one (zeros after it) but counts them all, and on that
// difference plist_get_string_val stops the process with a failed assertion.
std::string stringText(plist_t node) {
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    // strnlen stops at the first NUL and reads no further than `length`: a text of "ab" followed
    // by two zeros, with length 4, gives "ab".
    return text ? validUTF8(std::string_view(text, strnlen(text, length))) : std::string();
}

std::string dateText(plist_t node) {
    std::int32_t seconds = 0;
    std::int32_t microseconds = 0;
    plist_get_date_val(node, &seconds, &microseconds);
    // The sum is made in 64 bits, so no 32-bit count overflows it, and dates before 2001 are
    // simply negative counts. For example, 725857445 + 978307200 = 1704164645, which is
    // 2024-01-02T03:04:05Z.
    GDateTime* start = g_date_time_new_from_unix_utc(seconds + propertyListEpochInUnixSeconds);
    GDateTime* date = g_date_time_add(start, microseconds);
    char* text = g_date_time_format_iso8601(date);
    std::string result = text;
    g_free(text);
    g_date_time_unref(date);
    g_date_time_unref(start);
    return result;
}

Bytes dataBytes(plist_t node) {
    char* data = nullptr;
    std::uint64_t length = 0;
    plist_get_data_val(node, &data, &length);
    // libplist hands over an allocated copy, so the bytes are taken into the result before that
    // copy is freed.
    Bytes bytes(data, data + length);
    std::free(data);
    return bytes;
}

// Declared ahead because the two container helpers call it for their children, one level deeper
// each time.
std::optional<JsonValue> toJson(plist_t node, int depth);

std::optional<JsonValue> arrayToJson(plist_t node, int depth) {
    JsonValue array = JsonValue::array();
    const std::uint32_t size = plist_array_get_size(node);
    for (std::uint32_t i = 0; i < size; ++i) {
        auto item = toJson(plist_array_get_item(node, i), depth + 1);
        // One child that is nested too deeply fails the whole array, so a caller never receives a
        // shortened one.
        if (!item)
            return std::nullopt;
        array.push_back(std::move(*item));
    }
    return array;
}

std::optional<JsonValue> dictionaryToJson(plist_t node, int depth) {
    JsonValue object = JsonValue::object();
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    bool complete = true;
    while (iterator) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        // A null value marks the end of the entries. The iterator pointer itself does not change,
        // so this break is what ends the loop normally.
        if (!value) {
            std::free(key);
            break;
        }
        // takeText() also frees the key, which leaves only the iterator to release on the paths
        // below.
        const std::string name = takeText(key);
        auto converted = toJson(value, depth + 1);
        if (!converted) {
            complete = false;
            break;
        }
        // If two keys come out as the same name, the later value replaces the earlier one.
        object[name] = std::move(*converted);
    }
    std::free(iterator);
    if (!complete)
        return std::nullopt;
    return object;
}

// nullopt when nested deeper than maximumNesting.
std::optional<JsonValue> toJson(plist_t node, int depth) {
    // The root has depth 0, so a value at depth 256 is still converted and one at 257 is refused.
    // The refusal travels up through every container to the first caller.
    if (depth > maximumNesting)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return JsonValue(value != 0);
    }
    case PLIST_UINT: {
        // libplist keeps negative integers as their two's complement.
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The cast restores the sign: -1 arrives as 18446744073709551615 and becomes -1 again.
        return JsonValue(static_cast<std::int64_t>(value));
    }
    case PLIST_UID: {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return JsonValue(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return JsonValue(value);
    }
    case PLIST_STRING:
        return JsonValue(stringText(node));
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_key_val(node, &text);
        return JsonValue(takeText(text));
    }
    case PLIST_DATE:
        return JsonValue(dateText(node));
    case PLIST_DATA:
        return bytesValue(dataBytes(node));
    case PLIST_ARRAY:
        return arrayToJson(node, depth);
    case PLIST_DICT:
        return dictionaryToJson(node, depth);
    case PLIST_NONE:
        break;
    }
    return JsonValue();
}

} // namespace

JsonValue AppPackage::readPropertyListDictionary(const std::filesystem::path& file) {
    char* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
        // A missing file is an ordinary case and gives the empty object without a log line; other
        // read errors are logged.
        if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
            log(format("Could not read %s: %s", file.c_str(), error->message));
        g_error_free(error);
        return JsonValue::object();
    }
    const std::span<const std::uint8_t> list(reinterpret_cast<const std::uint8_t*>(contents),
                                             length);
    // This looks at the raw bytes, so it has to come before libplist parses them.
    if (binaryPropertyListMayHoldNulKey(list)) {
        g_free(contents);
        log(format("%s has a key holding a NUL character", file.c_str()));
        return JsonValue::object();
    }
    plist_t root = nullptr;
    // libplist takes a 32-bit length. A longer file is not parsed at all, which leaves `root` null
    // and ends in the "not a property list" branch.
    if (length <= std::numeric_limits<std::uint32_t>::max())
        plist_from_memory(contents, static_cast<std::uint32_t>(length), &root);
    g_free(contents);
    // Owns the tree from here on, so each return below frees it; the JSON result holds its own
    // values.
    const PlistPointer owner(root);
    if (!root) {
        log(format("%s is not a property list", file.c_str()));
        return JsonValue::object();
    }
    if (plist_get_node_type(root) != PLIST_DICT) {
        log(format("%s does not hold a dictionary", file.c_str()));
        return JsonValue::object();
    }
    auto info = toJson(root, 0);
    if (!info) {
        log(format("%s is nested too deeply", file.c_str()));
        return JsonValue::object();
    }
    return std::move(*info);
}

namespace {

// Judges the path by its text alone. An absolute path would replace the root when joined to it,
// and a NUL would cut the path short in system calls. Any ".." is refused, even in "a/../b", which
// would stay inside.
bool staysInsidePackage(const std::filesystem::path& relative) {
    if (relative.has_root_path() || relative.native().find('\0') != std::string::npos)
        return false;
    for (const auto& segment : relative) {
        if (segment == "..")
            return false;
    }
    return true;
}

struct MainPackage {
    std::mutex mutex;
    std::shared_ptr<const AppPackage> package;
};

MainPackage& mainPackage() {
    static MainPackage instance;
    return instance;
}

} // namespace

AppPackage::AppPackage(std::filesystem::path root) {
    std::error_code error;
    root_ = std::filesystem::absolute(root, error).lexically_normal();
    // A trailing separator leaves an empty file name: "/apps/demo/" becomes "/apps/demo", so that
    // executableName() can use the last segment. The file system root "/" is kept.
    if (!root_.has_filename() && root_ != root_.root_path())
        root_ = root_.parent_path();
    info_ = readPropertyListDictionary(root_ / "Info.plist");
}

std::optional<std::filesystem::path> AppPackage::pathForResource(std::string_view name,
                                                                 std::string_view type,
                                                                 std::string_view directory) const {
    if (name.empty())
        return std::nullopt;
    std::string fileName(name);
    if (type.starts_with('.'))
        type.remove_prefix(1);
    if (!type.empty())
        fileName.append(".").append(type);
    // For example, "index", ".html" and "www" give "www/index.html". The check follows the join,
    // so an absolute name is caught as well as an absolute directory.
    const std::filesystem::path relative = std::filesystem::path(directory) / fileName;
    if (!staysInsidePackage(relative))
        return std::nullopt;
    auto candidate = (root_ / relative).lexically_normal();
    std::error_code error;
    if (!std::filesystem::exists(candidate, error))
        return std::nullopt;
    return candidate;
}

std::optional<JsonValue> AppPackage::objectForInfoDictionaryKey(std::string_view key) const {
    const auto found = info_.find(key);
    if (found == info_.end())
        return std::nullopt;
    return *found;
}

std::optional<std::string> AppPackage::infoText(std::string_view key) const {
    const auto found = info_.find(key);
    // A value of another type or an empty text counts as absent, which lets the getters below move
    // on to their next choice.
    if (found == info_.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

std::string AppPackage::executableName() const {
    return infoText("CFBundleExecutable").value_or(root_.filename().string());
}

std::string AppPackage::displayName() const {
    if (auto name = infoText("CFBundleDisplayName"))
        return *name;
    return infoText("CFBundleName").value_or(executableName());
}

std::string AppPackage::bundleIdentifier() const {
    return infoText("CFBundleIdentifier").value_or(std::string(defaultBundleIdentifier));
}

void AppPackage::setMain(std::shared_ptr<const AppPackage> package) {
    MainPackage& main = mainPackage();
    std::lock_guard lock(main.mutex);
    main.package = std::move(package);
}

std::shared_ptr<const AppPackage> AppPackage::main() {
    MainPackage& main = mainPackage();
    std::lock_guard lock(main.mutex);
    // The fallback is made and stored under the lock, so threads that ask at the same time share
    // one package. A later setMain() replaces it, while earlier holders keep theirs alive.
    if (!main.package) {
        std::error_code error;
        main.package = std::make_shared<const AppPackage>(std::filesystem::current_path(error));
    }
    return main.package;
}

} // namespace Platform
