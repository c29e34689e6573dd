#!/usr/bin/env bash
# Installs what is missing, builds, and runs the showcase app package. Without a display it runs
# under Xvfb, saves a screenshot of the page (showcase.png, or the path given as the first
# argument) and prints the page's report.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tevara

# The Pictures card takes its pictures from a test pattern where there is no camera to use.
camera=()
compgen -G "/dev/video*" >/dev/null || camera=(--test-camera)

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec build/default/App/tevara run examples/showcase "${camera[@]}" "$@"
fi

screenshot=$(realpath -m "${1:-showcase.png}")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24" \
    build/default/App/tevara run examples/showcase "${camera[@]}" --size 900x700 \
    --screenshot "$screenshot" 2>"$log" || {
    cat "$log" >&2
    exit 1
}
echo "The showcase page reported:"
sed -n 's/^\[tevara\] Showcase: /  /p' "$log"
echo "Screenshot of the page: $screenshot"
