# Thin wrapper over CMake. `make run` and `make test` install what is missing first: `make run` the
# packages that building and running the program need, `make test` also those of the tests.
# Where make itself is not installed yet, ./make installs it and then runs this file.
# QT=6 builds with Qt 6 in build-qt6/; the default, QT=5, builds with Qt 5 in build/.
QT ?= 5
QT6_BUILD ?= build-qt6
ifeq ($(QT),6)
BUILD ?= $(QT6_BUILD)
else ifeq ($(QT),5)
BUILD ?= build
else
$(error QT is "$(QT)"; it takes 5 or 6)
endif
JOBS ?= $(shell nproc)
WITH_X := $(CURDIR)/scripts/with-x

.PHONY: all deps build run test clean

all: build

deps:
	@./scripts/deps test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLSLPAD_QT=$(QT)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The program alone: the tests, fuzz targets and benchmark are left for `make` or `make test`.
run:
	@./scripts/deps run $(QT)
	@$(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target glslpad
	$(BUILD)/glslpad

# The plain build's tests, the same tests of the Qt 6 build ($(QT6_BUILD)), a memcheck run of
# start-up and quit, every test again built with ASan and UBSan, and the fuzz targets under
# libFuzzer for FUZZ_SECONDS each; those last three on Qt 5 only. `make test QT=6` runs the plain
# tests of the Qt 6 build alone. The suite runs on a private Xvfb with Mesa's software driver
# (scripts/with-x; GLSLPAD_TEST_DISPLAY=1 takes the current display instead). Mesa's shader cache stays on, as for users, in a fresh folder of this run's own that
# goes when the run ends. The tests share one X server without a window manager, where a window
# that is shown takes the focus from another test's window: they run one at a time (TEST_JOBS).
ASAN_BUILD ?= $(BUILD)-asan
FUZZ_BUILD ?= $(BUILD)-fuzz
FUZZ_SECONDS ?= 30
TEST_JOBS ?= 1
test: export JOBS := $(JOBS)
test: export TEST_JOBS := $(TEST_JOBS)
PLAIN_SUITE = ctest --output-on-failure -j $(TEST_JOBS)
ifeq ($(QT),5)
MORE_TESTS = (cd $(QT6_BUILD) && $(WITH_X) $(PLAIN_SUITE)); \
	./scripts/valgrind-check $(BUILD); \
	./scripts/sanitize-test $(ASAN_BUILD); \
	./scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)
endif
test:
	@./scripts/deps test
	@$(MAKE) --no-print-directory build
ifeq ($(QT),5)
	@$(MAKE) --no-print-directory build QT=6 BUILD=$(QT6_BUILD)
endif
	@set -e; unset MESA_SHADER_CACHE_DISABLE; \
	cache=$$(mktemp -d "$${TMPDIR:-/tmp}/glslpad-shader-cache.XXXXXX"); \
	trap 'rm -rf "$$cache"' EXIT; trap 'exit 130' INT TERM; \
	export MESA_SHADER_CACHE_DIR="$$cache"; \
	echo "test: Mesa's shader cache in $$cache"; \
	set -x; \
	(cd $(BUILD) && $(WITH_X) $(PLAIN_SUITE)); \
	$(MORE_TESTS)

# Figures of the program's own start-up, frames and edits (bench/README.md); not a test.
.PHONY: bench bench-count bench-build
bench-build: deps
	@$(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target glslpad_bench

bench: bench-build
	$(WITH_X) $(BUILD)/bench/glslpad_bench $(BENCH_ARGS)

bench-count: bench-build
	$(WITH_X) $(BUILD)/bench/glslpad_bench --count $(BENCH_ARGS)

# Counts and times the benchmark and the limit programs (LIMITS: the folder of their
# run-limits.sh) in one session and writes the results tables of bench/README.md (~7 min).
LIMITS ?= ../shared/bench
.PHONY: bench-figures
bench-figures: bench-build
	cmake --build $(BUILD) -j $(JOBS) --target glslpad_model_bench
	$(WITH_X) bench/bench-figures.sh $(BUILD) $(LIMITS) bench/README.md

# The program, its gallery, desktop entry, icon, metainfo and manual page, installed below PREFIX
# (DESTDIR, when set, is put before it). Only the program is built for it.
PREFIX ?= /usr/local
.PHONY: install package
install:
	@./scripts/deps run $(QT)
	@$(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target glslpad
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, glslpad_VERSION_ARCH.deb in this folder: sudo apt install ./glslpad_*.deb
package:
	@./scripts/deps package $(QT)
	@$(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target glslpad
	rm -rf $(BUILD)/package
	cd $(BUILD) && cpack -B package
	cp $(BUILD)/package/glslpad_*.deb .

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(QT6_BUILD)
	rm -f glslpad_*.deb
