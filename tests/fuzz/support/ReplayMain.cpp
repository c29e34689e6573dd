// The main of a fuzz target outside the fuzz build: feeds it every file of the folders (or the
// files) named on the command line, in name order, as the fuzzer would. A failed property aborts
// with the input's name printed first; an empty or missing corpus fails, so a corpus that went
// astray cannot pass unseen.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path named = argv[i];
        std::error_code error;
        if (std::filesystem::is_directory(named, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(named, error))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(named, error)) {
            inputs.push_back(named);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "No input to replay\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto& path : inputs) {
        std::fprintf(stderr, "Replaying %s\n", path.c_str());
        std::ifstream file(path, std::ios::binary);
        // Exactly the input's size, so reading past its end is caught as in the fuzzer.
        const std::vector<char> text(std::istreambuf_iterator<char>(file), {});
        const auto input = std::make_unique<std::uint8_t[]>(text.size());
        std::copy(text.begin(), text.end(), input.get());
        LLVMFuzzerTestOneInput(input.get(), text.size());
    }
    std::printf("Replayed %zu inputs\n", inputs.size());
    return 0;
}
