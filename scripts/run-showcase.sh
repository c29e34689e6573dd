#!/usr/bin/env bash
# Installs what is missing, builds, and runs the showcase app package.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tevara
exec build/default/App/tevara run examples/showcase "$@"
