# The two commands of the README. Both install what is missing first.
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local

.PHONY: run test build install bench assets format clean deps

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
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DZINDLE_SANITIZE=ON >/dev/null
	cmake --build build/test -j $(JOBS)
	scripts/run-tests build/test

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DZINDLE_TESTS=OFF >/dev/null
	cmake --build build/bench -j $(JOBS)
	scripts/run-bench build/bench

# Draws the launcher images and synthesizes the sounds into resources/ again.
assets: deps
	cmake -S . -B build/assets -DCMAKE_BUILD_TYPE=Release -DZINDLE_TESTS=OFF -DZINDLE_BENCH=OFF >/dev/null
	cmake --build build/assets --target theme_assets -j $(JOBS)
	build/assets/tools/theme_assets resources

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
