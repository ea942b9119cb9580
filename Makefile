# For those who have make; the README's commands are scripts/run-demo and scripts/run-tests,
# which need nothing but git and apt. These targets call the same scripts:
#   make demo   builds Corvane and runs it on the demo library, with a simulated K1 attached
#   make test   builds Corvane and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)
export BUILD JOBS CMAKE_EXTRA

.PHONY: all deps build demo test install package bench fuzz lint clean

all: build

deps:
	@scripts/deps.sh

build:
	@scripts/build.sh

demo:
	@scripts/run-demo

test:
	@scripts/run-tests

# Into PREFIX (default /usr/local); DESTDIR is honoured as usual.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, in the build folder.
package: build
	cd $(BUILD) && cpack -G DEB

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
