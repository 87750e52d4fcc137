# make run   - install what is missing, build, start Pagrove
# make test  - install what is missing, build, run every test (also under ASan/UBSan and,
#              for the engine and the end-to-end runs, ThreadSanitizer), clang-tidy, clang-format
# make desktop-check - tray mode and the dialogs on a virtual desktop; screenshots into docs/
# make deb   - build/pagrove_<version>_<arch>.deb
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# Tests and bench programs are built only when asked for; make asks for both.
CONFIG_FLAGS = -DPAGROVE_TESTS=ON -DPAGROVE_BENCH=ON $(CMAKE_FLAGS)

.PHONY: setup build build-asan build-tsan run test test-plain test-asan test-tsan test-tidy test-format test-desktop test-package desktop-check deb format clean

setup:
	@scripts/setup.sh

build: setup
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CONFIG_FLAGS) >/dev/null
	cmake --build build -j$(JOBS)

build-asan: setup
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPAGROVE_SANITIZE=ON $(CONFIG_FLAGS) >/dev/null
	cmake --build build-asan -j$(JOBS)

# ThreadSanitizer cannot share a build with AddressSanitizer.
build-tsan: setup
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAGROVE_TSAN=ON -DPAGROVE_TESTS=ON $(CMAKE_FLAGS) >/dev/null
	cmake --build build-tsan -j$(JOBS)

run: build
	scripts/run.sh

test: test-format test-plain test-tidy test-asan test-tsan test-desktop test-package

test-plain: build
	ctest --test-dir build --output-on-failure -j$(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir build-asan --output-on-failure -j$(JOBS)

# The engine and the end-to-end runs (the image stage's threads, several connections).
test-tsan: build-tsan
	TSAN_OPTIONS=suppressions=$(CURDIR)/tests/tsan.supp \
	ctest --test-dir build-tsan --output-on-failure -j$(JOBS) -L 'engine|e2e'

# clang-tidy (.clang-tidy) over every source, with the plain build's compile commands.
test-tidy: build
	scripts/tidy.sh build $(JOBS)

# Every C++ file as .clang-format has it.
test-format: setup
	scripts/format_check.sh

desktop-check: build
	scripts/desktop_check.sh

# The same on a real (virtual) desktop as part of the test run, screenshots thrown away.
test-desktop: build
	SHOTS_DIR=$$(mktemp -d) scripts/desktop_check.sh

deb: build
	rm -f build/pagrove_*.deb
	cd build && cpack -G DEB >/dev/null
	@ls build/pagrove_*.deb

# The package: validators, lintian, and its executable run from a scratch root.
test-package: deb
	scripts/package_check.sh

# clang-format over every C++ file.
format: setup
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CONFIG_FLAGS) >/dev/null
	cmake --build build --target format

clean:
	rm -rf build build-asan build-tsan
