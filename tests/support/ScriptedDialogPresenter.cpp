/*
 * Stands in for a person at a dialog: present() takes the next answer from a queue, turns it into
 * a response that fits the request, keeps the request for inspection and posts the completion to
 * the main loop. parseAnswers() builds such a queue from text.
 */
#include "ScriptedDialogPresenter.hpp"

#include "Platform/MainLoop.hpp"

ScriptedDialogPresenter::ScriptedDialogPresenter(std::vector<Answer> answers)
    : answers_(answers.begin(), answers.end()) {}

std::vector<ScriptedDialogPresenter::Answer>
ScriptedDialogPresenter::parseAnswers(std::string_view script) {
    std::vector<Answer> answers;
    while (!script.empty()) {
        const size_t end = script.find('|');
        const std::string_view item = script.substr(0, end);
        // "OK:Ada|Cancel" leaves "Cancel" for the next round; the last item leaves an empty view,
        // which ends the loop.
        script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);

        const size_t colon = item.find(':');
        const std::string_view word = item.substr(0, colon);
        Answer answer;
        // Only the first colon splits, so "OK:a:b" types "a:b". "OK:" types an empty text, while a
        // plain "OK" keeps the preset.
        if (colon != std::string_view::npos)
            answer.text = std::string(item.substr(colon + 1));
        if (word == "OK")
            answer.button = 0;
        else if (word == "Cancel")
            answer.button = 1;
        else if (word == "Close")
            answer.button = std::nullopt;
        else
            continue;
        answers.push_back(std::move(answer));
    }
    return answers;
}

void ScriptedDialogPresenter::present(Platform::DialogRequest request, Completion completion) {
    // A default answer has button 0, which is what an exhausted script falls back to.
    Answer answer;
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    Platform::DialogResponse response;
    if (answer.button && *answer.button < request.buttons.size()) {
        response.button = answer.button;
        if (request.textField)
            response.text = answer.text.value_or(*request.textField);
    }
    // The request is moved away here, so its buttons and text field have to be read before.
    presented_.push_back(std::move(request));
    // Posted rather than called, so the completion does not run inside present().
    Platform::MainLoop::post([completion = std::move(completion), response = std::move(response)] {
        completion(response);
    });
}
