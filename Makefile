# Lumarc: `make run` builds and starts the program, `make test` runs every test
# headless. Both install the Debian packages that are missing first: what
# building and running needs, and for the tests their tools as well.

JOBS     ?= $(shell nproc)
BUILD    ?= build
TESTDIR  ?= build-test
BENCHDIR ?= build-bench
FUZZDIR  ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
# FUZZ_MERGE=1: afterwards, merge what the runs found into fuzz/corpus/ (minimised).
FUZZ_MERGE ?=
PREFIX   ?= /usr/local

.PHONY: all deps test-deps build run install package test bench fuzz screenshots format clean

all: build

deps:
	@scripts/install-deps

test-deps:
	@LUMARC_WITH_TESTS=1 scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARC_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target lumarc

run: build
	./$(BUILD)/lumarc

# The program, its desktop entry, icons, AppStream metainfo and manual page,
# under PREFIX; DESTDIR, when set, is put in front of every path.
install: build
	cmake --build $(BUILD) -j $(JOBS) --target lumarc_icons
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the same files, lumarc_<version>_<arch>.deb, built from
# the RelWithDebInfo tree and copied here: apt install ./lumarc_*.deb
package: test-deps build
	rm -f $(BUILD)/package/lumarc_*.deb
	cpack --config $(BUILD)/CPackConfig.cmake -G DEB -B $(CURDIR)/$(BUILD)/package
	rm -f lumarc_*.deb
	cp $(BUILD)/package/lumarc_*.deb .

# The test build runs under AddressSanitizer and UndefinedBehaviorSanitizer,
# with warnings as errors. Every fuzz target first runs briefly on its corpus.
test: test-deps
	cmake -S . -B $(TESTDIR) -DCMAKE_BUILD_TYPE=Debug -DLUMARC_SANITIZE=ON -DLUMARC_WERROR=ON
	cmake --build $(TESTDIR) -j $(JOBS)
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS)
	cd $(TESTDIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: test-deps
	cmake -S . -B $(BENCHDIR) -DCMAKE_BUILD_TYPE=Release -DLUMARC_TESTS=OFF -DLUMARC_BENCH=ON
	cmake --build $(BENCHDIR) -j $(JOBS)
	scripts/bench $(BENCHDIR)

fuzz:
	LUMARC_WITH_FUZZ=1 scripts/install-deps
	CXX=clang++ CC=clang cmake -S . -B $(FUZZDIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARC_TESTS=OFF -DLUMARC_FUZZ=ON -DLUMARC_SANITIZE=ON
	cmake --build $(FUZZDIR) -j $(JOBS) --target $$(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp$$//')
	scripts/fuzz $(FUZZDIR) $(FUZZ_SECONDS) $(if $(FUZZ_MERGE),--merge)

screenshots: test-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARC_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)
	scripts/screenshots $(BUILD)

# Lays out the C++ sources by .clang-format.
format:
	LUMARC_WITH_FORMAT=1 scripts/install-deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(TESTDIR) $(BENCHDIR) $(FUZZDIR)
	rm -f lumarc_*.deb
