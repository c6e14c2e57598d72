# make deps   install the Debian packages that are missing (apt-get, as root or through sudo)
# make build  build only
# make demo   build, run sample logons against a throwaway directory
# make test   build, run every test
# make bench  measure what a logon costs (BENCH_MODE=pinned or unpinned)
# make soak   the generated logons at length (SEED, LOGONS: 100,000 by default), beside the tests
# make dist   build the release into build/dist: a zip and an MSI (DIST_VERSION, VERSION's by default)
# None but deps installs anything: on a new machine run `make deps` (or scripts/install-deps.sh) first.

BUILD ?= build
CTEST_ARGS ?=
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build demo test bench soak dist clean
# The version stamped into the binaries and named by the release. Every target that builds
# configures $(BUILD) with it: after `make dist DIST_VERSION=0.3.0` a plain `make build` is back
# at VERSION's, never a stale release's.
DIST_VERSION ?= $(shell cat VERSION)
# What a release ships (CorvaneSetup.dll inside the MSI); make dist builds these alone, so it
# needs no GoogleTest.
SHIPPED = Corvane corvane-admin logonhost Ambrecote CorvaneSetup
BENCH_MODE ?= pinned
SEED ?= 20261221
LOGONS ?= 100000

all: build

deps:
	sh scripts/install-deps.sh

# Reconfigures only when the build directory has no cache yet or another version.
configure:
	@grep -qxF 'CORVANE_VERSION:STRING=$(DIST_VERSION)' $(BUILD)/CMakeCache.txt 2>/dev/null || \
		cmake --preset win32 -B $(BUILD) -DCORVANE_VERSION=$(DIST_VERSION)

build: configure
	cmake --build $(BUILD) -j$$(nproc)

demo: configure
	cmake --build $(BUILD) -j$$(nproc) --target Corvane logonhost
	sh demo/run-demo.sh $(BUILD)

# No test found (GoogleTest missing when configuring) is a failure, not a pass.
test: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error $(CTEST_ARGS)

bench: configure
	cmake --build $(BUILD) -j$$(nproc) --target Corvane logon_bench
	sh bench/run-bench.sh $(BUILD) $(BENCH_MODE)

soak: configure
	cmake --build $(BUILD) -j$$(nproc) --target Corvane generated_logons
	sh tests/generated/soak.sh $(BUILD) $(SEED) $(LOGONS)

dist: configure
	cmake --build $(BUILD) -j$$(nproc) --target $(SHIPPED)
	sh scripts/stage-release.sh $(BUILD)/bin $(BUILD)/dist/corvane-$(DIST_VERSION) $(DIST_VERSION)
	rm -f $(BUILD)/dist/corvane-$(DIST_VERSION).zip
	cd $(BUILD)/dist && zip -qr corvane-$(DIST_VERSION).zip corvane-$(DIST_VERSION)
	sh installer/build-msi.sh $(BUILD)/dist/corvane-$(DIST_VERSION) $(DIST_VERSION) \
		$(BUILD)/dist/Corvane-$(DIST_VERSION).msi $(BUILD)/bin/CorvaneSetup.dll
	@ls -l $(BUILD)/dist

clean:
	rm -rf $(BUILD)
