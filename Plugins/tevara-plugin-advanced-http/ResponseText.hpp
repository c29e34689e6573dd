#pragma once

#include "Platform/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

// A response body as text, by the charset its Content-Type names. The candidates, in order:
// UTF-8, Windows-1252, ISO-8859-1, ISO-8859-2, ASCII and UTF-16 (byte order from its mark,
// else big-endian). A named charset that the system knows decodes with that candidate only (no
// text when it is not one of them); with none named, or one the system does not know, the first
// candidate that decodes wins. Safe from any thread.
namespace ResponseText {

// The charset parameter of a Content-Type value; none when it names none.
std::optional<std::string> charsetOf(std::string_view contentType);
std::optional<std::string> decode(const Platform::Bytes& body,
                                  const std::optional<std::string>& charset);

} // namespace ResponseText
