# make demo   install what is missing, build, run sample logons against a throwaway directory
# make test   install what is missing, build, run every test
# make build  build only
# make bench  measure what a logon costs (BENCH_MODE=pinned or unpinned)

BUILD ?= build
CTEST_ARGS ?=
MAKEFLAGS += --no-print-directory

.PHONY: all deps build demo test bench clean
BENCH_MODE ?= pinned

all: build

deps:
	sh scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake --preset win32 -B $(BUILD)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$$(nproc)

demo: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$$(nproc) --target Corvane logonhost
	sh demo/run-demo.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure $(CTEST_ARGS)

bench: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$$(nproc) --target Corvane logon_bench
	sh bench/run-bench.sh $(BUILD) $(BENCH_MODE)

clean:
	rm -rf $(BUILD)
