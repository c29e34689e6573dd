#pragma once

#include "Platform/DialogPresenter.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A dialog presenter without a display: it records every dialog and answers each one on the
// main loop, as a user would, with the next scripted answer. Depends only on the platform layer,
// so a headless app run can install it too (answers read from an environment variable with
// parseAnswers).
class ScriptedDialogPresenter : public Platform::DialogPresenter {
public:
    struct Answer {
        // Index of the button to press; nullopt closes the dialog without one, and so does an
        // index the dialog has no button for.
        std::optional<std::size_t> button = 0;
        // Typed over the text field's preset text; nullopt keeps the preset.
        std::optional<std::string> text;
    };

    // Once the script is used up, every dialog is answered with its first button.
    explicit ScriptedDialogPresenter(std::vector<Answer> answers = {});

    // Answers separated by '|': "OK" (the first button), "Cancel" (the second), "Close" (no
    // button), each optionally followed by ":" and the text to type, as in "OK:Ada|Cancel".
    // Unknown words are skipped.
    static std::vector<Answer> parseAnswers(std::string_view script);

    void present(Platform::DialogRequest request, Completion completion) override;

    const std::vector<Platform::DialogRequest>& presented() const { return presented_; }

private:
    std::deque<Answer> answers_;
    std::vector<Platform::DialogRequest> presented_;
};
