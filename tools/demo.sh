#!/usr/bin/env bash
# Installs what is missing, builds, and runs TRANSDIR.COM in headless
# DOSBox: on a sample Russian disk, or on a host folder.
#   tools/demo.sh [--raw] [FOLDER [DIR_ARGUMENT]]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh >/dev/null
exec python3 tools/demo.py "$@"
