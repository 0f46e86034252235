# The two commands of the README. Both install what is missing first.
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local

.PHONY: run test build install bench fuzz assets format clean deps

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DZINDLE_TESTS=OFF -DZINDLE_BENCH=OFF >/dev/null
	cmake --build build/release -j $(JOBS)

run: build
	@scripts/run-app build/release

# Installs into PREFIX in the layout where Zindle can update itself.
install: build
	@scripts/install-layout build/release "$(PREFIX)"

test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DZINDLE_SANITIZE=ON -DZINDLE_BENCH=OFF >/dev/null
	cmake --build build/test -j $(JOBS)
	scripts/run-tests build/test

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DZINDLE_TESTS=OFF -DZINDLE_BENCH=ON >/dev/null
	cmake --build build/bench -j $(JOBS)
	scripts/run-bench build/bench

# Builds the fuzz targets with clang's libFuzzer and fuzzes each for FUZZ_SECONDS;
# a crash lands in tests/fuzz/corpus/<target>/, which `make test` runs.
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build/fuzz
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZINDLE_SANITIZE=ON -DZINDLE_FUZZ=ON -DZINDLE_BENCH=OFF -DZINDLE_DESKTOP_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run-fuzz $(FUZZ_BUILD) $(FUZZ_TARGETS)

# Draws the launcher images and synthesizes the sounds into resources/ again.
assets: deps
	cmake -S . -B build/assets -DCMAKE_BUILD_TYPE=Release -DZINDLE_TESTS=OFF -DZINDLE_BENCH=OFF >/dev/null
	cmake --build build/assets --target theme_assets -j $(JOBS)
	build/assets/tools/theme_assets resources

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
