// The bridge's cost for a 16 MiB ArrayBuffer in each direction, against Base64 alone:
//   the callback script of an ArrayBuffer result / Base64-encoding the same bytes
//   decoding a command array that carries the bytes / Base64-decoding the same text
// Baseline and subject alternate over several rounds in one process; the medians are
// compared.

#include "Platform/Base64.hpp"
#include "TEVInvokedUrlCommand.hpp"
#include "TEVJSONSerializing.hpp"
#include "TEVPluginResult.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// 16 shifted left by 20 is 16,777,216 bytes, which Base64 turns into 22,369,624 characters.
constexpr std::size_t kPayloadSize = std::size_t{16} << 20;
constexpr int kRounds = 5;

// Built once on first use and shared by every benchmark, so all of them work on identical bytes.
const Platform::Bytes& payload() {
    static const Platform::Bytes bytes = [] {
        Platform::Bytes b(kPayloadSize);
        // The fixed seed makes the payload the same in every run, so results can be compared
        // between runs.
        std::uint32_t state = 0x12345678;
        for (auto& byte : b) {
            state = state * 1664525u + 1013904223u;
            // The unsigned state wraps at 32 bits. The top byte is taken because the low bits of
            // such a generator repeat after short periods.
            byte = static_cast<std::uint8_t>(state >> 24);
        }
        return b;
    }();
    return bytes;
}

const std::string& payloadBase64() {
    static const std::string text = Platform::Base64::encode(payload());
    return text;
}

void base64Encode(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = Platform::Base64::encode(payload());
        // Without this the compiler could drop the encoding, as nothing else reads the text.
        benchmark::DoNotOptimize(text.data());
    }
}

void callbackScript(benchmark::State& state) {
    // The result is created once outside the loop, so only building the script is timed.
    const auto result = TEVPluginResult::messageAsArrayBuffer(TEVCommandStatus_OK, payload());
    for (auto _ : state) {
        std::string script = result.callbackScript("File1234567");
        benchmark::DoNotOptimize(script.data());
    }
}

void base64Decode(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = Platform::Base64::decode(payloadBase64());
        benchmark::DoNotOptimize(bytes->data());
    }
}

void commandDecode(benchmark::State& state) {
    // The raw strings close around the payload to give one command array: callback id, service,
    // action, and a list holding one object whose "data" is the Base64 text. It is assembled
    // before the timing starts.
    const std::string text = R"(["File1234567","File","write",[{"TEVType":"ArrayBuffer","data":")" +
                             payloadBase64() + R"("}]])";
    for (auto _ : state) {
        auto array = tev_JSONObject(text);
        // Each pass parses its own array, so it can be moved from without harming the next pass.
        auto command = TEVInvokedUrlCommand::commandFromJson(std::move(*array));
        // Reading argument 0 as binary relies on the decoding having turned the tagged object into
        // bytes.
        benchmark::DoNotOptimize(command->arguments()[0].get_binary().data());
    }
}

// Collects each benchmark's times per round while the console shows them as usual.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const std::string name = run.benchmark_name();
            // Cutting at the first slash drops the round, so "callback script/round:3" is filed
            // under "callback script" and the rounds gather in one list. Benchmark names must
            // therefore contain no slash themselves.
            times_[name.substr(0, name.find('/'))].push_back(run.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool measured(const std::string& name) const { return times_.contains(name); }

    double median(const std::string& name) const {
        // A copy is sorted, leaving the recorded order alone. With five times the index is 2, the
        // third smallest. A name that was never measured makes at() throw, so callers ask
        // measured() first.
        auto times = times_.at(name);
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

void printRatio(const RatioReporter& reporter, const char* subject, const char* baseline,
                const char* label, double goal) {
    if (!reporter.measured(subject) || !reporter.measured(baseline))
        return; // filtered out on the command line
    const double subjectTime = reporter.median(subject);
    const double baselineTime = reporter.median(baseline);
    std::printf("%s: %.3f ms, %s: %.3f ms (medians of %d rounds)\n", subject, subjectTime, baseline,
                baselineTime, kRounds);
    // Both times are in milliseconds, so 13 ms against 10 ms prints 1.30. The goal is only printed
    // and does not affect the exit code.
    std::printf("%s: %.2f (goal <= %.1f)\n", label, subjectTime / baselineTime, goal);
}

} // namespace

int main(int argc, char** argv) {
    // Fills both static buffers, since encoding the text also creates the payload; otherwise the
    // first benchmark to use them would pay for it.
    payloadBase64(); // prepared outside the measurements
    for (int round = 1; round <= kRounds; ++round) {
        const std::string suffix = "/round:" + std::to_string(round);
        const std::pair<const char*, void (*)(benchmark::State&)> benchmarks[] = {
            {"base64 encode", base64Encode},
            {"callback script", callbackScript},
            {"base64 decode", base64Decode},
            {"command decode", commandDecode},
        };
        // Benchmarks run in the order registered, so all four run in round 1 before any runs in
        // round 2. A slow drift of the machine then falls on baseline and subject alike.
        for (const auto& [name, function] : benchmarks)
            benchmark::RegisterBenchmark((name + suffix).c_str(), function)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The reporter replaces the default one and must outlive the run, because the ratios below are
    // read from it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatio(reporter, "callback script", "base64 encode", "callback script / base64 encode",
               1.3);
    printRatio(reporter, "command decode", "base64 decode", "command decode / base64 decode", 2.0);
    benchmark::Shutdown();
    return 0;
}
