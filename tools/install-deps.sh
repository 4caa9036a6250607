#!/usr/bin/env bash
# Installs the Debian 12 packages Zentrova needs to build, test and run.
# Idempotent: does nothing when every package is present, and refreshes the
# package lists only when something has to be installed.
#   tools/install-deps.sh          build + test dependencies, including what the
#                                  window and screenshot tests use (CJK fonts the
#                                  layout tests measure Chinese text in, Xvfb,
#                                  xauth, ImageMagick)
#   tools/install-deps.sh --gui    also what only ./run.sh needs beyond the tests
#                                  (nothing more today: its screenshot without a
#                                  display uses the tests' packages)
#   tools/install-deps.sh --fixtures  also what tools/xls-fixtures needs to remake the .xls fixtures
#                                     (xlwt, xlrd, gnumeric's ssconvert) and excel_bench's xlrd side
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libsqlite3-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-noto-cjk xvfb xauth imagemagick
)
gui_packages=()
if [[ "${1:-}" == "--gui" ]]; then
  packages+=("${gui_packages[@]}")
fi
if [[ "${1:-}" == "--fixtures" ]]; then
  packages+=(python3-xlwt python3-xlrd gnumeric)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
