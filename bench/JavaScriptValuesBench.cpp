// Reading a posted batch of 10,000 small commands straight from its value, against the engine's
// JSON text of the same value read by the bridge's JSON reader (the path of batches posted as
// text). The commands carry what pages pass: null (a command without callbacks has no id),
// numbers, texts, booleans and an options object. Both readings alternate over several rounds
// in one process; the medians are compared.

#include "Platform/GObjectPtr.hpp"
#include "Platform/JavaScriptValues.hpp"
#include "TEVJSONSerializing.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 9;
constexpr std::size_t kCommands = 10000;

constexpr const char* kBatch =
    "Array.from({length: 10000}, (_, i) => [i % 2 ? null : 'Echo' + i, 'Echo', 'echo', "
    "[null, i, 'text ' + i, true, {timeout: null, retries: 3}]])";

double millisecondsOf(const std::function<std::size_t()>& read) {
    const auto start = std::chrono::steady_clock::now();
    if (read() != kCommands) {
        std::fprintf(stderr, "a reading lost commands\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main() {
    const auto context = Platform::GObjectPtr<JSCContext>::adopt(jsc_context_new());
    const auto batch =
        Platform::GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context.get(), kBatch, -1));
    const auto fromValue = [&] {
        const auto read = Platform::jsonFromJavaScript(batch.get());
        return read ? read->size() : 0;
    };
    const auto fromText = [&] {
        const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_json(batch.get(), 0),
                                                             g_free);
        const auto read = text ? tev_JSONFragment(text.get()) : std::nullopt;
        return read ? read->size() : 0;
    };

    std::vector<double> valueTimes;
    std::vector<double> textTimes;
    for (int round = 1; round <= kRounds; ++round) {
        valueTimes.push_back(millisecondsOf(fromValue));
        textTimes.push_back(millisecondsOf(fromText));
        std::printf("round %d: value %.1f ms, JSON text %.1f ms\n", round, valueTimes.back(),
                    textTimes.back());
    }
    const double valueMedian = median(valueTimes);
    const double textMedian = median(textTimes);
    std::printf("\nread from the value: %.1f ms, from its JSON text: %.1f ms (medians of %d rounds)\n",
                valueMedian, textMedian, kRounds);
    std::printf("value / JSON text: %.2f\n", valueMedian / textMedian);
    return 0;
}
