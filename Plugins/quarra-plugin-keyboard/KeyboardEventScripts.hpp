#pragma once

#include <array>
#include <string>

// The scripts that tell the page the keyboard comes or goes, each run through the page's bridge.
namespace KeyboardEventScripts {

// The height as the shortest decimal text that reads back as the same number: 216, 291.5.
std::string formattedHeight(double height);
std::array<std::string, 2> willShow(double height);
std::array<std::string, 2> willHide();

} // namespace KeyboardEventScripts
