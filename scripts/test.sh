#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test in the normal build and in the
# AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The end-to-end tests open real windows: without a display they get a virtual one.
with_display() {
    if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
    fi
}

for preset in default sanitize; do
    echo "=== $preset build ==="
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    with_display ctest --preset "$preset" --output-on-failure
    if [ "$preset" = default ]; then
        # The Debian package of tevara, and what the packaged tevara does.
        cmake --build --preset default --target package
        with_display bash scripts/check-packages.sh
    fi
done
