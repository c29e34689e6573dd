// A 4000x3000 JPEG photo with orientation 6, made upright and fitted into 1024x1024 at quality
// 50: the camera's image path (decode, fit, turn, encode) against libvips' own vipsthumbnail doing
// the same in the same run. Each side runs as a fresh process, alternating, the first of each
// pair switching every pair, so both pay the same start-up; the figure is the median of the
// per-pair time ratios (goal: at most 1.2). Each process's peak resident memory is printed, and
// for ours its growth over the resident size before the picture was read.
//
// usage: ImageBench [--rounds N]
//        ImageBench --once IN OUT   (one conversion; prints "growth-kib N")
#include "TEVCamera.hpp"
#include "Platform/Image.hpp"
#include "Platform/ImageMetadata.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kGoal = 1.2;

// The field must be given with its colon: strtol starts right behind it, skips the blanks and
// stops before the unit. A field that is not found gives -1.
long statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

// Runs in a child process started by main, which reads the two printed lines from its stdout and
// takes a non-zero exit as a failed run.
int once(const char* in, const char* out) {
    // Taken before the picture is loaded, so the growth includes whatever loading needs.
    const long before = statusKib("VmRSS:");
    auto loaded = Platform::Image::load(std::filesystem::path(in));
    if (auto* failure = std::get_if<std::string>(&loaded)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    // The camera's own path for a library picture with these options.
    TEVPictureOptions options;
    options.quality = 50;
    options.sourceType = SourceTypePhotoLibrary;
    options.targetSize = {1024, 1024};
    options.correctOrientation = true;
    TEVPickedMedia picked;
    picked.originalImage = std::get<Platform::Image>(std::move(loaded));
    const auto fitted = TEVCamera::retrieveImage(picked, options);
    if (!fitted)
        return 1;
    std::string mime;
    auto jpeg = TEVCamera::processImage(*fitted, options, mime);
    if (!std::holds_alternative<Platform::Bytes>(jpeg))
        return 1;
    const auto& bytes = std::get<Platform::Bytes>(jpeg);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // VmHWM is the highest resident size so far, not the present one, so memory already given back
    // still counts: 40000 KiB before and a peak of 100000 print 60000.
    std::printf("size %dx%d\ngrowth-kib %ld\n", fitted->width(), fitted->height(),
                statusKib("VmHWM:") - before);
    return 0;
}

// A photo-like picture: smooth light with fine noise, as a sensor gives it.
bool makePhoto(const std::filesystem::path& path) {
    constexpr int width = 4000, height = 3000;
    Platform::Bytes pixels(std::size_t(width) * height * 3);
    // The fixed seed gives the same noise, and so the same pixels, on every run of the benchmark.
    std::minstd_rand noise(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows lie one after another with three bytes a pixel: x = 1, y = 2 starts at (2 *
            // 4000 + 1) * 3 = 24003.
            const std::size_t at = (std::size_t(y) * width + x) * 3;
            const int grain = int(noise() % 24);
            // The sums have to stay within a byte. The slope reaches 199 at x = 3999 and the grain
            // 23, so 222 is the most here; the third channel ends at 99 + 80 + 23 = 202.
            pixels[at] = std::uint8_t((x * 200 / width) + grain);
            pixels[at + 1] = std::uint8_t((y * 200 / height) + grain);
            pixels[at + 2] = std::uint8_t(((x + y) * 100 / (width + height)) + 80 + grain);
        }
    auto jpeg = Platform::Image::fromPixels(width, height, 3, pixels).jpeg(92);
    if (!std::holds_alternative<Platform::Bytes>(jpeg))
        return false;
    // The pixels stay 4000 wide and 3000 high; only the EXIF tag says they need a quarter turn. A
    // converter that honours it gets a 3000x4000 picture, which fits the box as 768x1024.
    Platform::ImageMetadata metadata;
    metadata.setOrientation(6);
    metadata.setPixelSize(width, height);
    const auto tagged = Platform::jpegWithExif(std::get<Platform::Bytes>(jpeg), metadata.exifBlock());
    if (!tagged)
        return false;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(tagged->data()), std::streamsize(tagged->size()));
    return true;
}

// What one child process cost and printed. ok starts false, so an Outcome returned early counts as
// a failed run.
struct Outcome {
    double milliseconds = 0;
    long peakKib = 0;
    std::string output;
    bool ok = false;
};

// Starts argv[0], looked up in PATH, collects its stdout through a pipe and waits for it to end.
// The time runs from just before the fork until the child has been reaped, so program start and
// exit are part of it.
Outcome runProcess(std::vector<std::string> argv) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        std::vector<char*> args;
        // The pointers lead into argv's own strings, which must stay unchanged until execvp; the
        // list has to end with a null pointer.
        for (auto& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit leaves without flushing the stdio buffers copied
        // from the parent, which would otherwise be printed twice.
        _exit(127);
    }
    // While the parent holds this end open, the read loop would never see the end of the output.
    close(pipeFds[1]);
    Outcome outcome;
    char buffer[256];
    ssize_t got;
    // The pipe is drained before the wait: a child blocked on a full pipe could not exit, and both
    // sides would hang.
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        outcome.output.append(buffer, std::size_t(got));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    // wait4 also hands over this one child's resource usage; Linux gives ru_maxrss in KiB.
    wait4(child, &status, 0, &usage);
    outcome.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    outcome.peakKib = usage.ru_maxrss;
    // A child ended by a signal is not ok either.
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

// For an even count this takes the upper of the two middle values: 1, 2, 3, 4 gives 3. An empty
// list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // This has to come before the benchmark itself, because main starts its own program again with
    // these arguments.
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0)
        return once(argv[2], argv[3]);
    int rounds = 10;
    // Text that is no number, zero and negative counts all become one round; other argument shapes
    // keep the default of 10.
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0)
        rounds = std::max(1, std::atoi(argv[2]));

    char* made = g_dir_make_tmp("tevara-image-bench-XXXXXX", nullptr);
    const std::filesystem::path folder = made;
    g_free(made);
    const auto photo = folder / "photo.jpg";
    if (!makePhoto(photo)) {
        std::fprintf(stderr, "could not make the test photo\n");
        return 1;
    }
    // The link leads to the running program's full path, so the child starts whatever argv[0] or
    // the current folder is.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::vector<std::string> ours = {self, "--once", photo, folder / "ours.jpg"};
    // The bracketed suffix is libvips' way of passing save options with a file name; it matches
    // the quality set in once.
    const std::vector<std::string> theirs = {"vipsthumbnail", photo, "-s", "1024x1024", "-o",
                                             (folder / "theirs.jpg").string() + "[Q=50]"};

    std::vector<double> ratios, ourTimes, theirTimes;
    long ourPeak = 0, theirPeak = 0, ourGrowth = 0;
    std::string ourSize;
    // One pair of warm-up runs fills the page cache for both.
    runProcess(ours);
    runProcess(theirs);
    for (int round = 0; round < rounds; ++round) {
        // a is ours and b is vipsthumbnail in either order, so the figures below need not know who
        // went first.
        Outcome a, b;
        if (round % 2 == 0) {
            a = runProcess(ours);
            b = runProcess(theirs);
        } else {
            b = runProcess(theirs);
            a = runProcess(ours);
        }
        if (!a.ok || !b.ok) {
            std::fprintf(stderr, "a run failed: ours %d, vipsthumbnail %d\n%s", a.ok, b.ok,
                         a.output.c_str());
            std::filesystem::remove_all(folder);
            return 1;
        }
        // Above 1 ours was slower: 120 ms against 100 ms gives 1.2, which still meets the goal.
        ratios.push_back(a.milliseconds / b.milliseconds);
        ourTimes.push_back(a.milliseconds);
        theirTimes.push_back(b.milliseconds);
        // Memory figures keep the worst round, unlike the times, which end as medians.
        ourPeak = std::max(ourPeak, a.peakKib);
        theirPeak = std::max(theirPeak, b.peakKib);
        // The lines printed by once are found by their labels; 11 is the length of "growth-kib ".
        const auto growthAt = a.output.find("growth-kib ");
        if (growthAt != std::string::npos)
            ourGrowth = std::max(ourGrowth, std::strtol(a.output.c_str() + growthAt + 11, nullptr, 10));
        const auto sizeAt = a.output.find("size ");
        if (sizeAt != std::string::npos)
            ourSize = a.output.substr(sizeAt + 5, a.output.find('\n', sizeAt) - sizeAt - 5);
    }
    std::filesystem::remove_all(folder);

    const double ratio = median(ratios);
    std::printf("4000x3000 JPEG, orientation 6, upright and fitted into 1024x1024 at quality 50 "
                "(ours gives %s), %d pairs\n", ourSize.c_str(), rounds);
    std::printf("  ours          median %.1f ms, peak resident %ld KiB, growth while converting "
                "%ld KiB\n", median(ourTimes), ourPeak, ourGrowth);
    std::printf("  vipsthumbnail median %.1f ms, peak resident %ld KiB\n", median(theirTimes),
                theirPeak);
    std::printf("image.ratio: %.2f (goal: at most %.1f) %s\n", ratio, kGoal,
                ratio <= kGoal ? "met" : "NOT MET");
    // A missed goal shows only in the printed line; the exit status is 0 either way.
    return 0;
}
