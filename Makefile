# Thin wrapper around CMake.  `make` builds the engine, `make run` starts it
# for a manager on standard input, `make test` builds the sanitized test tree
# and runs every test through ctest.  Each target first installs the Debian
# packages it needs when they are missing (scripts/install-deps; silent when
# nothing is missing).
JOBS ?= 2
PREFIX ?= /usr/local
BUILD := build
TEST_BUILD := build-test
TSAN_BUILD := build-tsan
WINDOWS_BUILD := build-windows
WEB_BUILD := build-web
WEB_DIST := dist/web
DIST := dist

.PHONY: all run play test bench tsan soak fuzz install windows test-windows web web-serve test-web dist clean format format-check
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60

all:
	@scripts/install-deps build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVANTA_TESTS=OFF >&2
	@cmake --build $(BUILD) -j$(JOBS) >&2

# Build output goes to standard error so that standard output carries only
# the engine's own lines to the manager.
run: all
	@exec ./$(BUILD)/quorvanta

# The board in the browser: it prints the address to open (PLAY_ARGS=... passes options).
play:
	@scripts/install-deps board
	@$(MAKE) --no-print-directory all
	@exec ./$(BUILD)/quorvanta-board $(PLAY_ARGS)

test:
	scripts/install-deps test
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANTA_SANITIZE=ON >/dev/null
	cmake --build $(TEST_BUILD) -j$(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS)

bench: all
	./$(BUILD)/quorvanta-bench --check

soak: all
	./$(BUILD)/quorvanta-soak --engine ./$(BUILD)/quorvanta $(SOAK_ARGS)

# Installs build/quorvanta and the second name pbrain-quorvanta into $(PREFIX)/bin.
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

tsan:
	scripts/install-deps test
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANTA_TSAN=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target quorvanta quorvanta-e2e quorvanta-unit
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ./quorvanta-unit \
	  --gtest_filter='SharedTableTest.*:ParallelDriverTest.*:SearchDriverTest.*'
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ./quorvanta-e2e

# The Windows engine, cross-compiled and statically linked:
# build-windows/pbrain-quorvanta.exe.
windows:
	scripts/install-deps windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQUORVANTA_TESTS=OFF >/dev/null
	cmake --build $(WINDOWS_BUILD) -j$(JOBS) --target quorvanta

# The end-to-end suite, built for Linux in the test tree, run against the
# Windows engine under Wine; first the bench signature of a Windows build of
# the bench, since the search must not differ there. The engine is the one of
# the Windows release archive, packed here as `make dist` packs it.
test-windows: windows
	scripts/install-deps test windows
	cmake --build $(WINDOWS_BUILD) -j$(JOBS) --target quorvanta-bench
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANTA_SANITIZE=ON >/dev/null
	cmake --build $(TEST_BUILD) -j$(JOBS) --target quorvanta-e2e
	rm -rf $(WINDOWS_BUILD)/dist
	cd $(WINDOWS_BUILD) && cpack -B cpack -D CPACK_OUTPUT_FILE_PREFIX=$(CURDIR)/$(WINDOWS_BUILD)/dist >/dev/null
	WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD)/wine scripts/test-windows $(WINDOWS_BUILD)/dist/quorvanta-*-windows-x86_64.zip \
	  $(TEST_BUILD)/quorvanta-e2e $(WINDOWS_BUILD)/quorvanta-bench.exe

# The board as a static site, built with Debian's emscripten from the same
# sources into dist/web/ (scripts/web-site): the page, the board's own code
# and the engine in WebAssembly, and quorvanta-node, which runs that engine
# under Node.js for a manager; the bench stays in build-web/. Emscripten's
# optimizer loads acorn, which Debian installs among its own Node.js
# modules, where the machine's Node.js may not look.
WEB_ENV := NODE_PATH=/usr/share/nodejs
web:
	@scripts/install-deps web
	$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVANTA_TESTS=OFF >/dev/null
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j$(JOBS) --target quorvanta quorvanta-bench board-core
	scripts/web-site $(WEB_BUILD) $(WEB_DIST)

# The static folder served as a web host would, with the cross-origin
# isolation headers the page's threads need; the board is the release one.
web-serve:
	@scripts/install-deps board
	@$(MAKE) --no-print-directory all web
	@exec ./$(BUILD)/quorvanta-board --static $(WEB_DIST) $(PLAY_ARGS)

# The WebAssembly engine under Node.js: the bench's signature, the end-to-end
# suite (built for Linux in the test tree) against it, and the table halved
# where the memory is short, and in a Web Worker of headless Chromium
# (scripts/test-web); then the static site in headless Chromium, served with
# and without the isolation headers, on a desktop and a phone
# (tests/web/static_site_test.py).
test-web: web
	scripts/install-deps test web
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANTA_SANITIZE=ON >/dev/null
	cmake --build $(TEST_BUILD) -j$(JOBS) --target quorvanta-e2e quorvanta-board
	scripts/test-web $(WEB_DIST)/quorvanta-node $(TEST_BUILD)/quorvanta-e2e $(WEB_BUILD)/quorvanta-bench.js
	PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 tests/web/static_site_test.py --board $(TEST_BUILD)/quorvanta-board \
	  --site $(WEB_DIST) --screenshot $(TEST_BUILD)/site-phone.png

# Release archives into dist/, each with its SHA-256 file: the Linux engine,
# board and soak tool from the release build, the Windows engine, and the
# static site (`make web`'s dist/web/, which is made anew here and kept) as
# quorvanta-VERSION-web.zip (packaging/WebArchive.cmake). Each archive is then
# checked as a user gets it (tests/dist/check_archive.py). The web build runs
# after the others, never beside them.
dist: windows
	@scripts/install-deps dist
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVANTA_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j$(JOBS)
	rm -rf $(DIST)
	$(MAKE) --no-print-directory web
	cd $(BUILD) && cpack -B cpack >/dev/null
	cd $(WINDOWS_BUILD) && cpack -B cpack >/dev/null
	cmake -DWEB=$(WEB_DIST) -DOUT=$(DIST) -DWORK=$(WEB_BUILD)/pack -P packaging/WebArchive.cmake
	python3 tests/dist/check_archive.py $(DIST)/quorvanta-*-linux-x86_64.tar.gz --build $(BUILD)
	python3 tests/dist/check_archive.py $(DIST)/quorvanta-*-windows-x86_64.zip --build $(WINDOWS_BUILD)
	python3 tests/dist/check_archive.py $(DIST)/quorvanta-*-web.zip --build $(WEB_DIST)
	cd $(DIST) && sha256sum -c *.sha256 && ls -l

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(TSAN_BUILD) $(WINDOWS_BUILD) $(WEB_BUILD) $(FUZZ_BUILD) $(DIST)
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS; see
# tests/fuzz/run for the corpus and where failing inputs go.
fuzz:
	@scripts/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANTA_FUZZ=ON -DQUORVANTA_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target quorvanta-fuzz-commands quorvanta-fuzz-positions quorvanta-fuzz-sgf
	tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) commands positions sgf


# The house style is .clang-format; `make format` rewrites every tracked source in
# place, `make format-check` fails if any file is not in it.
format:
	@scripts/install-deps format
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@scripts/install-deps format
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
