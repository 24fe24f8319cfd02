#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, once.
# A second run only checks and costs seconds.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-dev libomp-dev
  qtbase5-dev qtdeclarative5-dev libqt5svg5-dev
  qml-module-qtquick2 qml-module-qtquick-controls qml-module-qtquick-dialogs
  qml-module-qtquick-layouts qml-module-qtquick-window2 qml-module-qt-labs-settings
  qml-module-qtgraphicaleffects
  libopencv-dev libopencv-contrib-dev libdlib-dev libdlib-data opencv-data liblcms2-dev
  libjpeg62-turbo-dev libturbojpeg0-dev libtiff-dev libpng-dev zlib1g-dev libdeflate-dev
  libpugixml-dev libboost-dev libboost-graph-dev libeigen3-dev liblbfgs-dev
  libgtest-dev libgmock-dev libbenchmark-dev libraw-dev libxcb1-dev
  libprotobuf-dev protobuf-compiler
  xvfb xauth locales-all
  libimage-exiftool-perl imagemagick colord-data icc-profiles-free
  libtiff-tools pngcheck liblcms2-utils libxml2-utils libjpeg-turbo-progs
  python3-numpy python3-protobuf python3-scipy python3-skimage python3-sklearn python3-opencv opencv-doc qt5-image-formats-plugins
  python3-shapely python3-networkx python-matplotlib-data
  qml-module-qttest qtdeclarative5-dev-tools libgl1-mesa-dri xdotool pigz poppler-utils fonts-dejavu-core
  qttools5-dev-tools
)

# The pose networks are fetched with npm while building: Debian's npm when the
# machine has none of its own (a Node.js install elsewhere brings its npm).
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "error: packages are missing and neither root nor sudo is available" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
