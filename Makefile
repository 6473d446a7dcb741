# Korvane: the two commands of the README, and a few more.
#   make run [ROM=path] [ARGS=options]
#                         build the programs and the demo, and run the emulator
#                         (default: on the bundled demo)
#   make test             build and pass every test (plain and sanitizer builds)
#   make test-tsan        the sound tests under ThreadSanitizer
#   make fuzz             each fuzz target for FUZZ_SECONDS (default 60)
#   make build            the default build: optimised like make bench, with debug info
#   make bench            release build, frames per second of every cartridge
#   make bench-micro      the micro-benchmarks of the release build
#   make install [PREFIX=/usr/local] [DESTDIR=dir]
#                         build, then install the programs, manual pages,
#                         desktop entry, icons, demo and libretro core
#   make uninstall        remove what make install installed from this build
#   make package          build, then the Debian package build/korvane_*.deb
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ROM ?= $(BUILD)/demo/korvane-demo.nes
ARGS ?=
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
DESTDIR ?=
# Written once scripts/deps.sh found every package: later builds skip the
# check until the script changes. `make deps` checks again.
DEPS_STAMP := .deps-ok
# ROM in single quotes, its own quotes escaped: any path, spaces included.
ROM_ARG = '$(subst ','\'',$(ROM))'

.PHONY: all deps build run test test-plain test-asan test-tsan bench bench-micro fuzz install uninstall package clean

all: build

deps:
	@bash scripts/deps.sh
	@touch $(DEPS_STAMP)

$(DEPS_STAMP): scripts/deps.sh
	@bash scripts/deps.sh
	@touch $@

# The default build's configuration (every target of make build).
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_LTO=ON >/dev/null

build: $(DEPS_STAMP)
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS)

# Only what the run needs: the two programs and the demo, not the tests,
# their cartridges or the libretro core (make build and make test build
# those).
run: $(DEPS_STAMP)
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS) --target korvane korvane-run demo
	./$(BUILD)/korvane $(ROM_ARG) $(ARGS)

test: test-plain test-asan

test-plain: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-asan: $(DEPS_STAMP)
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON >/dev/null
	cmake --build build-asan -j$(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j$(JOBS)

# The audio callback runs on its own thread: the sound tests (a device
# thread among them) under ThreadSanitizer.
test-tsan: $(DEPS_STAMP)
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_TSAN=ON >/dev/null
	cmake --build build-tsan -j$(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j$(JOBS) -R '^(Sound|SoundRun)\.'

bench: $(DEPS_STAMP)
	bash scripts/bench.sh build-release

bench-micro: $(DEPS_STAMP)
	bash scripts/bench.sh --build-only build-release
	./build-release/bench/korvane_bench

fuzz: $(DEPS_STAMP)
	cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j$(JOBS) --target fuzz_all
	bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# Into DESTDIR/PREFIX (the prefix is taken at install time: the build does
# not depend on it). The build notes each file and each folder it makes,
# so that make uninstall removes those and nothing else.
install: build
	DESTDIR='$(subst ','\'',$(DESTDIR))' cmake --install $(BUILD) --prefix '$(subst ','\'',$(PREFIX))'

uninstall:
	cmake -DRECORD=$(BUILD)/install_record.txt -P dist/uninstall.cmake

# The Debian package (CPack), installing to /usr.
package: build
	cd $(BUILD) && cpack

clean:
	rm -rf build build-asan build-release build-fuzz build-tsan $(DEPS_STAMP)
