# Korvane: the two commands of the README, and a few more.
#   make run [ROM=path]   build and run the emulator (default: the bundled demo)
#   make test             build and pass every test (plain and sanitizer builds)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ROM ?= $(BUILD)/demo/korvane-demo.nes
ARGS ?=

.PHONY: all deps build run test test-plain test-asan bench fuzz clean

all: build

deps:
	@bash scripts/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/korvane $(ROM) $(ARGS)

test: test-plain test-asan

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON >/dev/null
	cmake --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

clean:
	rm -rf build build-asan build-release build-fuzz build-tsan
