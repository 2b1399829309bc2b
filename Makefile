# The two commands of the README, plus benchmarks and installation.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
# Tests side by side: half the cores, as most of them start the engine, a desktop or Mesa's renderer
# of their own, and those that wait on frames or desktops must not starve each other.
TEST_JOBS ?= $(shell echo $$(( ($$(nproc) + 1) / 2 )))

# The package is built in a folder of its own with only what it holds: the two programs and their
# resources, without the tests and benchmarks.
PACKAGE_BUILD ?= $(BUILD)-package
PACKAGE_OPTIONS = -DNIMBREL_TESTS=OFF -DNIMBREL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo

# `make test` runs the Debian 13 part too (on): the Debian 13 root and the tree's build in it start
# first, in the background (output in $(BUILD)/debian13.log), while this system's build and tests
# run; then that build's tests and the package's scenario run in the root. Off: this system's suite
# alone (`make test-debian13` runs the Debian 13 part by itself). It needs root; without, it is skipped.
TEST_DEBIAN13 ?= on
debian13_alongside = $(filter on,$(TEST_DEBIAN13))

.PHONY: deps configure build run test test-debian13-start test-debian13 bench install package package-configure fuzz clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/Nimbrel

# A failed case of this system's suite is named again at the end, below the Debian 13 part's output,
# and run once more by itself, so that the end of the log shows what failed and whether it fails alone.
test: $(if $(debian13_alongside),test-debian13-start) build
	status=0; failed=0; dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) || failed=1; \
	$(if $(debian13_alongside),tests/debian13/alongside finish $(BUILD) || status=1;) \
	if [ $$failed = 1 ]; then \
	  status=1; echo "test: these Debian 12 cases failed:"; \
	  cat $(BUILD)/Testing/Temporary/LastTestsFailed.log 2>/dev/null; \
	  echo "test: the failed cases once more, by themselves:"; \
	  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
	    ctest --test-dir $(BUILD) --output-on-failure --rerun-failed || true; \
	fi; \
	exit $$status

test-debian13-start: deps
	tests/debian13/alongside start $(BUILD)

# The same tree built and tested inside a Debian 13 root (as root: debootstrap, chroot), kept in
# $(BUILD)/trixie/ so that a second run fetches and builds only what changed.
test-debian13: deps
	tests/debian13/release-check root trixie $(BUILD)
	tests/debian13/release-check build trixie $(BUILD)
	tests/debian13/release-check test trixie $(BUILD)
	tests/debian13/release-check gnome trixie $(BUILD)
	tests/debian13/release-check plasma trixie $(BUILD)
	tests/debian13/release-check package trixie $(BUILD)

bench: build
	scripts/run-benchmarks $(BUILD) $(BENCH_ARGS)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DNIMBREL_FUZZ=ON -DNIMBREL_TESTS=OFF -DNIMBREL_BENCH=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A .deb for the Debian release this runs on (12 or 13) in $(BUILD)/:
#   sudo apt-get install ./$(BUILD)/nimbrel_*.deb
package-configure: deps
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja $(PACKAGE_OPTIONS)

package: package-configure
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target package
	mkdir -p $(BUILD)
	rm -f $(BUILD)/nimbrel_*.deb
	cp $(PACKAGE_BUILD)/nimbrel_*.deb $(BUILD)/

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(PACKAGE_BUILD)
