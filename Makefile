# The two commands of the README:
#   make demo   builds Corvane and runs it on the demo library, with a simulated K1 attached
#   make test   builds Corvane and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test bench fuzz lint clean

all: build

deps:
	@scripts/deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_EXTRA)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@scripts/demo.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every benchmark, one report: the micro-benchmarks, then the real program over a pty.
bench:
	@scripts/deps.sh --all
	scripts/bench.sh 10

# The fuzz targets for a minute each, and clang-tidy over the sources.
fuzz:
	@scripts/deps.sh --all
	scripts/fuzz.sh 60

lint: build
	@scripts/deps.sh --all
	scripts/lint.sh $(BUILD)

clean:
	rm -rf $(BUILD)
