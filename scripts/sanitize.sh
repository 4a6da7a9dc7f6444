#!/bin/sh
# Builds the unit and GUI tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs them. With clang the libFuzzer targets are built too, replayed over their
# seed corpora by CTest and then fuzzed for FUZZ_SECONDS each (default 60; 0 skips fuzzing).
set -eu
cd "$(dirname "$0")/.."
compiler="-DCMAKE_CXX_COMPILER=g++"
fuzzers=OFF
if command -v clang++ >/dev/null 2>&1; then
    compiler="-DCMAKE_CXX_COMPILER=clang++"
    fuzzers=ON
fi
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $compiler $launcher -DGS_SANITIZE=address,undefined \
    -DGS_BUILD_FUZZERS=$fuzzers -DGS_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The command-line tables measure peak memory, which the sanitizers multiply: they run in build/.
(cd build-asan && ctest --output-on-failure -j"$(nproc)" -LE e2e)
if [ "$fuzzers" = ON ] && [ "${FUZZ_SECONDS:-60}" != 0 ]; then
    ./scripts/fuzz.sh build-asan "${FUZZ_SECONDS:-60}"
fi
