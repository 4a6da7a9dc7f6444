#!/bin/sh
# Configures and builds into build/ (Release with debug info) on every core of the machine. Extra
# arguments go to CMake's configure step, for example -DGS_WERROR=ON as CI builds.
set -eu
cd "$(dirname "$0")/.."
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGS_WERROR=OFF $launcher "$@" >/dev/null
cmake --build build -j"$(nproc)"
