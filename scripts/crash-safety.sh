#!/usr/bin/env bash
# Kills the app with SIGKILL at random moments while its page writes user defaults and files
# and downloads from a loopback server, checking after every kill that each store parses, that
# no file stands half-written under its final name and that the next start is clean. Prints the
# counts at the end; exits non-zero when any check failed.
#
# usage: scripts/crash-safety.sh [--kills N] [--app PATH] [--seed S] [--keep]
#   --kills  how many kills (default 1000)
#   --app    the tevara command (default build/default/App/tevara)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
driver=(python3 "$here/lib/crash_safety.py" "$@")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "${driver[@]}"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "${driver[@]}"
