# Thin front over CMake. Every target installs missing Debian packages first.
BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 5

SANITIZE_BUILD ?= build-asan

# The suites of the parsers of outside data, the sound thread and composition:
# the part of the test suite `make sanitize` runs under ASan and UBSan.
SANITIZE_SUITES := Formats Zutil ByteReader Sjis TextConv EngineSettingsFile SaveTest BmpRules RealFiles \
  LoadLayerImageTest SequenceLayout SequenceWriter SequenceFrames SequenceOpen LooseFileTest PackIndexTest \
  AppendedData PackReadTest ArgsTest EvalTest ProjectTablesTest ScriptLoader TaskStateText SysInputScript FuzzSeeds \
  Sound[A-Za-z]* ComposeTest ComposeWorkers LayerPixels LayerTreeTest NamedTree[A-Za-z]* BlendSamples \
  PixelSelection Workers/RandomCompose LayerImageKernels LayerImageCmd
empty :=
space := $(empty) $(empty)
SANITIZE_TESTS := ^($(subst $(space),|,$(strip $(SANITIZE_SUITES))))\.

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
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# ASan and UBSan over the parsers, the sound thread and composition. Every
# test under them: make CMAKE_ARGS=-DNV_SANITIZE=address,undefined BUILD=build-asan test
sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DNV_SANITIZE=address,undefined -DNV_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900 -R '$(SANITIZE_TESTS)'

bench: build
	@$(BUILD)/bin/nvbench

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DNV_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

# A few seconds of each fuzz target, starting from its seed corpus when it has one.
fuzz-smoke: fuzz
	@bash scripts/fuzz-smoke.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD)
