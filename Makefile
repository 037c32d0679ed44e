# Thin wrapper over CMake. `make run` and `make test` install what is missing first: `make run` the
# packages that building and running the program need, `make test` also those of the tests.
BUILD ?= build
JOBS ?= $(shell nproc)
XVFB := $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1600x1200x24")

.PHONY: all deps build run test clean

all: build

deps:
	@./scripts/deps test

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The program alone: the tests, fuzz targets and benchmark are left for `make` or `make test`.
run:
	@./scripts/deps run
	@$(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target glslpad
	$(BUILD)/glslpad

# The plain build's tests, a memcheck run of start-up and quit, every test again built with ASan and
# UBSan, and the fuzz targets under libFuzzer for FUZZ_SECONDS each. Mesa's shader cache would report
# a text it has linked before as compiled in any stage, so compile results depend on earlier runs:
# the tests go without it. The tests share one X server without a window manager, where a window
# that is shown takes the focus from another test's window: they run one at a time (TEST_JOBS).
ASAN_BUILD ?= $(BUILD)-asan
FUZZ_BUILD ?= $(BUILD)-fuzz
FUZZ_SECONDS ?= 30
TEST_JOBS ?= 1
test: export MESA_SHADER_CACHE_DISABLE = true
test: export JOBS := $(JOBS)
test: export TEST_JOBS := $(TEST_JOBS)
test:
	@./scripts/deps test
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && LIBGL_ALWAYS_SOFTWARE=1 $(XVFB) ctest --output-on-failure -j $(TEST_JOBS)
	./scripts/valgrind-check $(BUILD)
	./scripts/sanitize-test $(ASAN_BUILD)
	./scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Figures of the program's own start-up, frames and edits (bench/README.md); not a test.
.PHONY: bench bench-count bench-build
bench-build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target glslpad_bench

bench: bench-build
	LIBGL_ALWAYS_SOFTWARE=1 $(XVFB) $(BUILD)/bench/glslpad_bench $(BENCH_ARGS)

bench-count: bench-build
	LIBGL_ALWAYS_SOFTWARE=1 $(XVFB) $(BUILD)/bench/glslpad_bench --count $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
