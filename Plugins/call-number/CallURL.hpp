#pragma once

#include <optional>
#include <string>
#include <string_view>

// The tel: URL that calls `number`: the number percent-encoded where a character cannot stand in
// a URL (spaces, '%', non-ASCII text as UTF-8, ...), after "tel:" unless it already begins with
// it. nullopt for a number that is empty or holds '?', '#', '/' or '\', which would make the
// rest of it a query, a fragment or another part of the URL rather than digits to dial.
std::optional<std::string> callURLFor(std::string_view number);
