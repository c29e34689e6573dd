/*
 * Makes the folders inside a test's temporary folder and returns the variables that point a
 * program at them.
 */
#pragma once

#include "../support/PrivateFolders.hpp"

#include <string>
#include <utility>
#include <vector>

// HOME and the XDG folders inside `home`, for apps that store things there.
inline std::vector<std::pair<std::string, std::string>>
privateFolders(const TemporaryFolder& home) {
    std::vector<std::pair<std::string, std::string>> environment;
    for (const auto& [variable, folder] : {std::pair{"HOME", "home"},
                                           {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_DATA_HOME", "data"},
                                           {"XDG_CACHE_HOME", "cache"}}) {
        // One level is made, so home.path() must exist; a folder already there is no error.
        std::filesystem::create_directory(home.path() / folder);
        environment.emplace_back(variable, (home.path() / folder).string());
    }
    return environment;
}
