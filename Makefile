# make demo   install what is missing, build, run sample logons against a throwaway directory
# make test   install what is missing, build, run every test
# make build  build only

BUILD ?= build
CTEST_ARGS ?=
MAKEFLAGS += --no-print-directory

.PHONY: all deps build demo test clean

all: build

deps:
	sh scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake --preset win32 -B $(BUILD)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$$(nproc)

demo: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$$(nproc) --target Corvane loginhost
	sh demo/run-demo.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure $(CTEST_ARGS)

clean:
	rm -rf $(BUILD)
