#!/usr/bin/env bash
# Installs what is missing, builds Zentrova with sanitizers and runs every test.
#   ./test.sh            everything (address+undefined build, then the thread-sanitizer build)
#   ./test.sh -R REGEX   only the tests whose name matches, in the address build
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh

jobs=$(nproc)
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZENTROVA_SANITIZE=address >/dev/null
cmake --build "$build" -j "$jobs"

if [[ $# -gt 0 ]]; then
  (cd "$build" && ctest --output-on-failure -j "$jobs" "$@")
  exit
fi

(cd "$build" && ctest --output-on-failure -j "$jobs")

# The concurrent parts once more under the thread sanitizer.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZENTROVA_SANITIZE=thread >/dev/null
cmake --build "$tsan" -j "$jobs"
(cd "$tsan" && ctest --output-on-failure -j "$jobs")
