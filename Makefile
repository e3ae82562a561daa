# The two commands of the README:
#   make run   - installs what is missing, builds, runs the main job
#   make test  - installs what is missing, builds, runs every test
# and the developer's:
#   make fuzz [FUZZ_SECONDS=N] [FUZZ_JOBS=J] - every fuzz target under
#               libFuzzer (clang) for N seconds, J at once; findings are
#               kept in build-fuzz/findings/
#   make format - the one code style (.clang-format) over the tree
# The build's own makes run below this one: without this each would name
# every folder it enters and leaves.
MAKEFLAGS += --no-print-directory
# make run keeps the build's exit code through the filter of its output.
SHELL := /bin/bash

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
SANITIZE ?=
DEBUG_INFO ?=
JOBS ?= $(shell nproc)
# Most tests wait on sockets, timers and child programs rather than compute,
# so more of them can run at once than there are processors.
TEST_JOBS ?= $(JOBS)

# The compiler cache reads paths relative to the tree, so that every clone
# and build folder shares one cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true

CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DZV7_WERROR=$(WERROR) -DZV7_SANITIZE=$(SANITIZE) -DZV7_DEBUG_INFO=$(DEBUG_INFO)

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1

.PHONY: deps configure build test run clean fuzz format

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(TEST_JOBS)

# The build's progress without the lines it prints for every target even
# when nothing is to be done (each target up to date, each code generator
# run), then the main job's lines.
run: configure
	@set -o pipefail; cmake --build $(BUILD_DIR) -j $(JOBS) | \
	  { grep -vE '^\[ *[0-9]*%\] (Built target|Automatic MOC for target) ' || true; }
	@scripts/run-main-job $(BUILD_DIR)

# The fuzz build is a folder of its own (clang, sanitizers, libFuzzer).
fuzz:
	@scripts/install-deps fuzz
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV7_FUZZ=libfuzzer -DZV7_BENCHMARKS=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZV7_WERROR=$(WERROR) >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target zv7_fuzz_targets
	@scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Every C++ source and header of the tree (build folders excepted).
format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
