#!/bin/sh
# Builds the unit and GUI tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs them, then the engine's and the results' tests with ThreadSanitizer into
# build-tsan/; both with the invariants checked (GS_ASSERTIONS) and warnings as errors. With clang
# the libFuzzer targets are built too, replayed over their seed corpora by CTest and then fuzzed for
# FUZZ_SECONDS each (default 60; 0 skips fuzzing).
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
# Warnings are errors here too: with clang this is the build that holds the code to clang's warnings.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $compiler $launcher -DGS_SANITIZE=address,undefined \
    -DGS_BUILD_FUZZERS=$fuzzers -DGS_BUILD_BENCH=OFF -DGS_ASSERTIONS=ON -DGS_WERROR=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The command-line tables measure peak memory, which the sanitizers multiply: they run in build/.
(cd build-asan && ctest --output-on-failure -j"$(nproc)" -LE e2e)
# ThreadSanitizer over the tests of the engine and the results' storage, the code whose threads hand
# rows to each other, with their invariants checked (GS_ASSERTIONS). Its own tree, build-tsan/.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $compiler $launcher -DGS_SANITIZE=thread \
    -DGS_BUILD_GUI=OFF -DGS_BUILD_BENCH=OFF -DGS_ASSERTIONS=ON -DGS_WERROR=ON >/dev/null
cmake --build build-tsan -j"$(nproc)" --target unit_tests results_tests app_unit_tests
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan-suppressions.txt"
build-tsan/tests/unit/unit_tests --gtest_brief=1
build-tsan/tests/unit/results/results_tests --gtest_brief=1
build-tsan/tests/unit/app/app_unit_tests --gtest_brief=1
if [ "$fuzzers" = ON ] && [ "${FUZZ_SECONDS:-60}" != 0 ]; then
    ./scripts/fuzz.sh build-asan "${FUZZ_SECONDS:-60}"
fi
