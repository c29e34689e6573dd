/*
 * Answers media requests from a queue of paths and cancellations. present() keeps the request,
 * takes one choice and posts the completion to the main loop, so the caller gets its answer after
 * present() has returned. parseChoices() makes the queue from text.
 */
#include "ScriptedMediaPicker.hpp"

#include "Platform/MainLoop.hpp"

ScriptedMediaPicker::ScriptedMediaPicker(std::vector<std::optional<std::filesystem::path>> choices)
    : choices_(choices.begin(), choices.end()) {}

std::vector<std::optional<std::filesystem::path>>
ScriptedMediaPicker::parseChoices(std::string_view script) {
    std::vector<std::optional<std::filesystem::path>> choices;
    while (!script.empty()) {
        const auto bar = script.find('|');
        const std::string_view choice = script.substr(0, bar);
        // Empty items are dropped and do not count as cancellations: "a.png||cancel" gives two
        // choices, the path and a cancel.
        if (choice == "cancel")
            choices.emplace_back(std::nullopt);
        else if (!choice.empty())
            choices.emplace_back(std::filesystem::path(choice));
        script = bar == std::string_view::npos ? std::string_view() : script.substr(bar + 1);
    }
    return choices;
}

void ScriptedMediaPicker::present(const Platform::MediaPickRequest& request,
                                  Completion completion) {
    presented_.push_back(request);
    // Stays nullopt when the queue is empty, which the caller receives as a cancelled pick.
    std::optional<std::filesystem::path> choice;
    if (!choices_.empty()) {
        choice = choices_.front();
        choices_.pop_front();
    }
    Platform::MainLoop::post([completion = std::move(completion), choice] { completion(choice); });
}
