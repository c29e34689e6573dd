#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs each fuzz target for a set time or number of runs, then prints per target the executions,
# the time taken and the findings (inputs that broke a property or crashed, kept in
# build/fuzz/findings/<target>/).
#
#   bash scripts/fuzz.sh [--time SECONDS | --runs COUNT] [--workers N] [TARGET...]
#
# Default: 60 seconds per target, every target (the names of tests/fuzz/*.cpp), one process
# each. Each target starts from its seeds in tests/fuzz/corpus/<target>/ and keeps what it
# discovers in build/fuzz/corpus/<target>/ for the next run. With --workers, N processes fuzz a
# target at once from that corpus, picking up what the others add; they share a --runs count
# equally, and its executions are their sum. Needs clang and libclang-rt-14-dev.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds_limit=60
runs_limit=""
workers=1
targets=()
while (($#)); do
    case "$1" in
    --time) seconds_limit="$2"; runs_limit=""; shift 2 ;;
    --runs) runs_limit="$2"; shift 2 ;;
    --workers) workers="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
    esac
done
if ((${#targets[@]} == 0)); then
    for source in tests/fuzz/*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

if ! command -v clang++ >/dev/null ||
    ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    echo "The fuzz build needs clang and libFuzzer: apt-get install clang libclang-rt-14-dev" >&2
    exit 1
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake --preset fuzz "${launcher[@]}" >/dev/null
cmake --build --preset fuzz

# Pictures are kept small: the headers and limits are what a fuzzer can reach in them.
max_len() {
    case "$1" in
    image_header) echo 4096 ;;
    config_xml | info_plist) echo 16384 ;;
    *) echo 8192 ;;
    esac
}

# libFuzzer checks for leaks after each input that allocated more than it freed. JavaScriptCore
# frees at its own collections, so every input of a target that runs scripts would pay for a
# scan of the whole heap (twenty times slower); its leaks are left to the sanitizer unit tests.
extra_flags() {
    case "$1" in
    javascript_values) echo -detect_leaks=0 ;;
    esac
}

export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1"

# libFuzzer also keeps inputs that merely ran slowly ("slow-unit-"), which a busy machine makes
# of anything; a finding is an input that crashed, broke a property, leaked, hung or ran out of
# memory.
count_findings() {
    find "$1" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) |
        wc -l
}

worker_log() {
    if ((workers == 1)); then
        echo "build/fuzz/logs/$1.log"
    else
        echo "build/fuzz/logs/$1.$2.log"
    fi
}

# Ctrl-C stops the running target's workers, which print their figures; the script itself
# ignores it, so it goes on to the next target and the summary.
trap '' INT

# Each worker's share of the limit.
if [ -n "$runs_limit" ]; then
    worker_limit=-runs=$(((runs_limit + workers - 1) / workers))
else
    worker_limit=-max_total_time="$seconds_limit"
fi

summary=()
total_findings=0
for target in "${targets[@]}"; do
    program="build/fuzz/tests/fuzz/fuzz_$target"
    seeds="tests/fuzz/corpus/$target"
    corpus="build/fuzz/corpus/$target"
    findings="build/fuzz/findings/$target"
    [ -x "$program" ] || { echo "No fuzz target $target" >&2; exit 1; }
    mkdir -p "$corpus" "$findings" build/fuzz/logs
    echo "=== $target ==="
    before=$(count_findings "$findings")
    start=$(date +%s)
    # Findings stop a worker; the others and the script go on, and the findings are counted.
    for ((worker = 1; worker <= workers; worker++)); do
        "$program" "$worker_limit" -max_len="$(max_len "$target")" $(extra_flags "$target") \
            -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" \
            "$corpus" "$seeds" >"$(worker_log "$target" "$worker")" 2>&1 &
    done
    wait
    seconds=$(($(date +%s) - start))
    executions=0
    for ((worker = 1; worker <= workers; worker++)); do
        log=$(worker_log "$target" "$worker")
        counted=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        [ -n "$counted" ] && [ "$executions" != "?" ] && executions=$((executions + counted)) ||
            executions="?"
        grep -E "^(PROPERTY FAILED|==[0-9]+==ERROR|SUMMARY)" "$log" | head -5 || true
    done
    found=$(($(count_findings "$findings") - before))
    total_findings=$((total_findings + found))
    summary+=("$(printf '%-18s %14s executions %7s s %5s findings' "$target" "$executions" "$seconds" "$found")")
done

echo
echo "=== summary (logs in build/fuzz/logs, findings in build/fuzz/findings) ==="
printf '%s\n' "${summary[@]}"
((total_findings == 0))
