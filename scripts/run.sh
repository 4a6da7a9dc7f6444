#!/bin/sh
# Sets up, builds and starts the program.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh
if [ -x build/src/app/gridsleuth ]; then
    exec build/src/app/gridsleuth "$@"
fi
exec build/src/cli/gridsleuth-cli --help
