# The two commands of the README, plus benchmarks and installation.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test test-debian13 bench install package fuzz clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/Nimbrel

test: build
	dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tree built and tested inside a Debian 13 root (as root: debootstrap, chroot), kept in
# $(BUILD)/trixie/ so that a second run fetches and builds only what changed.
test-debian13: deps
	tests/debian13/release-check root trixie $(BUILD)
	tests/debian13/release-check build trixie $(BUILD)
	tests/debian13/release-check test trixie $(BUILD)

bench: build
	scripts/run-benchmarks $(BUILD) $(BENCH_ARGS)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -G Ninja -DNIMBREL_FUZZ=ON -DNIMBREL_TESTS=OFF -DNIMBREL_BENCH=OFF
	cmake --build $(BUILD)-fuzz -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A .deb for Debian 12 in $(BUILD)/: sudo apt-get install ./$(BUILD)/nimbrel_*.deb
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz
