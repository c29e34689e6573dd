#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// The MIME type of a file by its extension, for everything the host serves or describes: the
// app scheme, tevfile:// answers and file metadata. The web's own types come first from a
// built-in table (so .wasm is application/wasm, which streaming WebAssembly needs, whatever the
// machine's registry says), then GIO's content-type registry. Letter case does not matter.
// None when neither knows the extension. Safe from any thread.
std::optional<std::string> mimeTypeForExtension(std::string_view extension);
// The same for the extension of the path's last component; none for no extension.
std::optional<std::string> mimeTypeForPath(std::string_view path);
// The extension of the path's last component without its dot; "" for none (".hidden" has none).
std::string extensionOfPath(std::string_view path);

} // namespace Platform
