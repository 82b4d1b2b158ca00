# SPDX-License-Identifier: GPL-3.0-or-later
# make run: install what is missing, build, start Lumari.
# make test: install what is missing, build, run every test (sanitizer build included).
BUILD     ?= build
SAN_BUILD ?= build-sanitize
JOBS      ?= $(shell nproc)
PREFIX    ?= /usr/local

.PHONY: deps test-deps configure build run test test-sanitize test-main bench art package install clean

deps:
	@scripts/install-deps.sh

test-deps:
	@scripts/install-deps.sh --test

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARI_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program, its runner and the files beside them: no test or benchmark stands between
# `make run` and the window.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target lumari povrun
	@if [ -x $(BUILD)/bin/lumari ]; then $(BUILD)/bin/lumari $(ARGS); \
	 else echo "The Lumari window is not built yet: only the render path and its tests exist."; exit 1; fi

# Everything under AddressSanitizer and UndefinedBehaviorSanitizer, with clang; the package is
# built and checked once, by the main build.
test-sanitize: test-deps
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DLUMARI_WERROR=ON \
	  -DLUMARI_SANITIZE=ON -DLUMARI_BENCHMARKS=OFF >/dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  ctest --output-on-failure -j $(JOBS) --label-exclude package

test-main: test-deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test: test-sanitize test-main

bench: test-deps build
	@for b in $(BUILD)/bin/*_bench; do echo "== $$b"; $$b; done
	@echo "== bench/farm_bench.sh"; bash bench/farm_bench.sh $(BUILD) tests/e2e/scenes

# A Debian package in build/, installed with: apt-get install ./build/lumari_*.deb
package: build
	@cd $(BUILD) && cpack -G DEB

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Renders the About box's title picture and the icon again with POV-Ray.
art: deps
	python3 tools/art/make_art.py src/res/art

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
