# Thin front over CMake. Every target installs missing Debian packages first.
BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 5

# For test runs under the sanitizers (harmless otherwise): the system
# libraries' own leaks are suppressed, and UBSan's first report fails the
# test even where the build keeps its reports recoverable (the fuzz build).
SANITIZER_ENV := LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: all deps configure build run test bench fuzz fuzz-smoke sanitize clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what the demo needs: the runner, the project builder and the game
# itself (`make test` and `make build` build the rest).
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target nvrun demo
	@bash scripts/run-demo.sh $(BUILD)

test: build
	@cd $(BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 600

# ASan and UBSan over the tests of the parsers, the sound thread and
# composition, linked against the fuzz build's instrumented library. Every
# test under them (a whole second build, too slow for CI on 2 cores):
#   make CMAKE_ARGS=-DNV_SANITIZE=address,undefined BUILD=build-asan test
sanitize: fuzz
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target nvtests_sanitized
	@cd $(FUZZ_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build
	@$(BUILD)/bin/nvbench

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DNV_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# A few seconds of each fuzz target, starting from its seed corpus when it has one.
fuzz-smoke: fuzz
	@bash scripts/fuzz-smoke.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) build-asan
