#!/usr/bin/env bash
# Seeds for the avimend fuzz targets: small closed, cut and odd recordings
# written by the fixture generator of the fuzz build.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build/fuzz/tests/avifix seeds "$1"
