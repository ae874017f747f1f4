# Thin wrapper around CMake.  `make` builds the engine, `make run` starts it
# for a manager on standard input, `make test` builds the sanitized test tree
# and runs every test through ctest.
JOBS ?= 2
BUILD := build
TEST_BUILD := build-test
TSAN_BUILD := build-tsan
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all run test bench tsan soak fuzz clean format format-check

all:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DQUORVANTA_TESTS=OFF >&2
	@cmake --build $(BUILD) -j$(JOBS) >&2

# Build output goes to standard error so that standard output carries only
# the engine's own lines to the manager.
run: all
	@exec ./$(BUILD)/quorvanta

test:
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANTA_SANITIZE=ON >/dev/null
	cmake --build $(TEST_BUILD) -j$(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j$(JOBS)

bench: all
	./$(BUILD)/quorvanta-bench --check

soak: all
	./$(BUILD)/quorvanta-soak --engine ./$(BUILD)/quorvanta $(SOAK_ARGS)

tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANTA_TSAN=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target quorvanta quorvanta-e2e
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ./quorvanta-e2e

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS; see
# tests/fuzz/run for the corpus and where failing inputs go.
fuzz:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANTA_FUZZ=ON -DQUORVANTA_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target quorvanta-fuzz-commands quorvanta-fuzz-positions
	tests/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) commands positions

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

# The house style is .clang-format; `make format` rewrites every tracked source in
# place, `make format-check` fails if any file is not in it.
format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
