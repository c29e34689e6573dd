#!/usr/bin/env bash
# Runs a page doing bridge calls, file commands, downloads and uploads and moving between two
# pages, for a while; prints the resident memory and open descriptors of the host (and of its
# web process) every minute and the growth from the first full minute to the last.
#
# usage: scripts/soak.sh [--minutes N] [--app PATH]
#   --minutes  how long (default 60)
#   --app      the tevara command (default build/default/App/tevara)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
driver=(python3 "$here/lib/soak.py" "$@")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "${driver[@]}"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "${driver[@]}"
