#pragma once

#include "Platform/MediaPicker.hpp"

#include <deque>
#include <optional>
#include <string_view>
#include <vector>

// A media picker without a display: it records every request and answers each, on the main loop,
// as a user would, with the next scripted choice (a file, or nullopt to cancel). Once the script is
// used up every request is cancelled. Depends only on the platform layer, so a headless app run
// can install it too (choices read from an environment variable with parseChoices).
class ScriptedMediaPicker : public Platform::MediaPicker {
public:
    explicit ScriptedMediaPicker(std::vector<std::optional<std::filesystem::path>> choices = {});

    // Choices separated by '|': a path, or "cancel".
    static std::vector<std::optional<std::filesystem::path>> parseChoices(std::string_view script);

    void present(const Platform::MediaPickRequest& request, Completion completion) override;
    void dismiss() override {}

    const std::vector<Platform::MediaPickRequest>& presented() const { return presented_; }

private:
    std::deque<std::optional<std::filesystem::path>> choices_;
    std::vector<Platform::MediaPickRequest> presented_;
};
