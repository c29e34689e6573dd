#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Copies a document the user chose (a URI, which may name a file the app could not reach
// otherwise) into `inbox`, a folder of the app's own, under the document's name, numbered
// ("a-1.pdf") when the inbox holds that name already. `done` hears the copy's path, or none
// when the document could not be copied (logged). Main thread only.
void importDocument(const std::string& uri, const std::filesystem::path& inbox,
                    std::function<void(std::optional<std::filesystem::path>)> done);

// The first of "name", "stem-1.ext", "stem-2.ext" ... that `inbox` does not hold yet.
std::filesystem::path unusedPathIn(const std::filesystem::path& inbox, const std::string& name);
