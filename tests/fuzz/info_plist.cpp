// Info.plist, XML or binary, as the app package reads it from its folder.
//
// Properties: the answer is always a dictionary; all of its text is UTF-8 (so every later
// JSON writing of it succeeds) and it crosses the bridge writer and reader unchanged apart from
// its bytes; the package's names derived from it are never empty.

#include "FuzzSupport.hpp"
#include "Platform/AppPackage.hpp"
#include "TEVJSONSerializing.hpp"

#include <fstream>

using Platform::JsonValue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzSupport::prepare();
    static const FuzzSupport::TemporaryFolder package;
    const auto file = package.path() / "Info.plist";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const JsonValue info = Platform::AppPackage::readPropertyListDictionary(file);
    FuzzSupport::check(info.is_object(), "the information list is not a dictionary");
    try {
        (void)info.dump(); // strict: throws on text that is not UTF-8
    } catch (const JsonValue::exception& error) {
        FuzzSupport::fail("the information list holds text that is not UTF-8", error.what());
    }
    const auto written = tev_JSONString(info);
    const auto reread = written ? tev_JSONObject(*written) : std::nullopt;
    FuzzSupport::check(reread && *reread == FuzzSupport::asWritten(info),
                       "the information list does not cross the bridge", written.value_or(""));

    const Platform::AppPackage app(package.path());
    FuzzSupport::check(!app.displayName().empty() && !app.bundleIdentifier().empty() &&
                           !app.executableName().empty(),
                       "the package has an empty name");
    return 0;
}
