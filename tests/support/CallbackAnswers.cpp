/*
 * Picks the status and JSON message of each nativeCallback call for one id out of script text, by
 * string search rather than by running the script.
 */
#include "CallbackAnswers.hpp"

std::vector<CallbackAnswer> answersIn(const std::vector<std::string>& scripts,
                                      const std::string& callbackId) {
    const std::string head = "nativeCallback('" + callbackId + "',";
    std::vector<CallbackAnswer> answers;
    for (const std::string& script : scripts) {
        for (size_t at = script.find(head); at != std::string::npos;
             at = script.find(head, at + 1)) {
            const size_t statusStart = at + head.size();
            const size_t comma = script.find(',', statusStart);
            CallbackAnswer answer{unsigned(std::stoul(script.substr(statusStart))), nullptr};
            // The message runs up to the first tail after which it parses.
            for (size_t end = script.find(", 1)", comma); end != std::string::npos;
                 end = script.find(", 1)", end + 1)) {
                // The argument between the message and the tail is cut off here. With "x,y, 1)",0,
                // 1) after the status, the first tail lies inside the string and leaves "x, which
                // does not parse, so the next tail is tried and yields the whole string.
                const size_t messageEnd = script.rfind(',', end - 1);
                auto message = Platform::JsonValue::parse(
                    script.substr(comma + 1, messageEnd - comma - 1), nullptr, false);
                if (!message.is_discarded()) {
                    answer.message = std::move(message);
                    break;
                }
            }
            answers.push_back(std::move(answer));
        }
    }
    return answers;
}
