# make deps   install the Debian packages that are missing (apt-get, as root or through sudo)
# make build  build only
# make demo   build, run sample logons against a throwaway directory
# make test   build, run every test
# make bench  measure what a logon costs (BENCH_MODE=pinned or unpinned)
# make soak   the generated logons at length (SEED, LOGONS: 100,000 by default), beside the tests
# make dist   build the release into build/dist: a zip and an MSI (DIST_VERSION)
# None but deps installs anything: on a new machine run `make deps` (or scripts/install-deps.sh) first.

BUILD ?= build
CTEST_ARGS ?=
MAKEFLAGS += --no-print-directory

.PHONY: all deps build demo test bench soak dist clean
DIST_VERSION ?= 0.2.0
BENCH_MODE ?= pinned
SEED ?= 20261221
LOGONS ?= 100000

all: build

deps:
	sh scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake --preset win32 -B $(BUILD)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$$(nproc)

demo: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$$(nproc) --target Corvane logonhost
	sh demo/run-demo.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure $(CTEST_ARGS)

bench: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$$(nproc) --target Corvane logon_bench
	sh bench/run-bench.sh $(BUILD) $(BENCH_MODE)

soak: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$$(nproc) --target Corvane generated_logons
	sh tests/generated/soak.sh $(BUILD) $(SEED) $(LOGONS)

dist: build
	sh scripts/stage-release.sh $(BUILD)/bin $(BUILD)/dist/corvane-$(DIST_VERSION)
	rm -f $(BUILD)/dist/corvane-$(DIST_VERSION).zip
	cd $(BUILD)/dist && zip -qr corvane-$(DIST_VERSION).zip corvane-$(DIST_VERSION)
	sh installer/build-msi.sh $(BUILD)/dist/corvane-$(DIST_VERSION) $(DIST_VERSION) \
		$(BUILD)/dist/Corvane-$(DIST_VERSION).msi
	@ls -l $(BUILD)/dist

clean:
	rm -rf $(BUILD)
