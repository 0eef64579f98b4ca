# Vellmore desktop: one-command set-up on Debian.
#   make run    install what is missing, build, start the demo server and open the client against it
#   make test   install what is missing, build, run every test (widget tests offscreen)
#   make package       the Debian package, build/vellmore_<version>_<arch>.deb
#   make screenshots   regenerate docs/screenshots/ (demo server and client under Xvfb)
#   make test-asan / make test-tsan   the whole suite under AddressSanitizer+UBSan / ThreadSanitizer,
#               each in its own build folder (build-asan, build-tsan)
#   make format / make format-check   clang-format every C++ file in place / check that none would change
#   make fuzz   the libFuzzer targets of tests/fuzz (clang, build-fuzz), FUZZ_SECONDS each
#   make test-screen-reader   what the Orca screen reader says for fixed key sequences (Xvfb)
#   make windows       the Windows program, cross-built with MinGW-w64 (packaging/windows/):
#               build-windows/Vellmore-<version>-win64.zip and build-windows/Vellmore-<version>-setup.exe;
#               the cross toolchain (Qt, libcurl, SQLite, GoogleTest from Debian's sources) is built
#               once into VELLMORE_WINDOWS_CACHE (default ~/.cache/vellmore-windows)
#   make test-windows  the Windows build's unit tests, the program and its installer under Wine

BUILD      ?= build
BUILD_TYPE ?= Release
PORT       ?= 8737
ARGS       ?=

# Everything the build, the tests and the benchmarks use.
DEB_PACKAGES := cmake ninja-build g++ make pkg-config \
	qt6-base-dev libgl-dev libfontconfig-dev libcurl4-openssl-dev nlohmann-json3-dev \
	libcpp-httplib-dev libsqlite3-dev libssl-dev zlib1g-dev libbrotli-dev \
	libgtest-dev libgmock-dev libbenchmark-dev \
	fonts-dejavu-core binutils-mingw-w64-x86-64 time ca-certificates \
	desktop-file-utils appstream dpkg-dev file xvfb xauth x11-utils trayer \
	clang libclang-rt-14-dev clang-format dbus-daemon python3

# What the screen-reader test adds: Orca, speech-dispatcher, a window manager and key presses.
SCREEN_READER_PACKAGES := orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng openbox \
	xdotool at-spi2-core python3-pyatspi dbus-bin x11-utils xvfb
# What `make windows` and `make test-windows` use besides the above: the MinGW-w64 cross
# compilers, Debian's host Qt tools (moc, rcc, uic), the tools that fetch, check and build
# Debian's source packages, NSIS, Wine and what the Wine tests drive.
WINDOWS_DEB_PACKAGES := cmake ninja-build make time g++-mingw-w64-x86-64-posix mingw-w64-tools \
	binutils-mingw-w64-x86-64 libz-mingw-w64-dev qt6-base-dev qt6-base-dev-tools googletest \
	nlohmann-json3-dev dpkg-dev debian-archive-keyring debian-keyring tcl gcc \
	nsis zip wine wine64 fonts-wine xvfb xauth xdotool sqlite3 ca-certificates

FUZZ_SECONDS ?= 60
JOBS         ?= 2
WINDOWS_BUILD ?= build-windows

# ccache speeds up rebuilds where it is installed; a fresh machine builds without it.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
SANITIZED := -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLMORE_WERROR=ON -DVELLMORE_BUILD_BENCH=OFF $(LAUNCHER)
SUPP := $(CURDIR)/tests/sanitizers
# The sanitizer runtimes wrap dlopen, so the loader takes the runtime for the caller and ignores
# the test programs' run path when they load the transport module by name: LD_LIBRARY_PATH
# names the build folder instead.
# Allocation stacks are unwound in full (not by frame pointers, which Qt's libraries do without),
# so a report, and a suppression, can name the Qt function that allocated.
ASAN_ENV := QT_QPA_PLATFORM=offscreen \
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1:fast_unwind_on_malloc=0 \
	LSAN_OPTIONS=suppressions=$(SUPP)/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# die_after_fork=0: QProcess starts programs with clone(CLONE_VM | CLONE_VFORK); ThreadSanitizer
# runs its after-fork bookkeeping in that child, which shares the parent's memory, and the parent
# then takes itself for a forked child and dies at its next new thread.
TSAN_ENV := QT_QPA_PLATFORM=offscreen \
	TSAN_OPTIONS=suppressions=$(SUPP)/tsan.supp:halt_on_error=1:second_deadlock_stack=1:print_suppressions=0:die_after_fork=0

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build test test-asan test-tsan fuzz run bench package screenshots clean \
	format format-check test-screen-reader windows-deps windows test-windows

all: build

# Installs those of the packages $(1) that are missing.
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEB_PACKAGES))

windows-deps:
	$(call install_missing,$(WINDOWS_DEB_PACKAGES))

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELLMORE_WERROR=ON

build: configure
	cmake --build $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

test-asan: deps
	cmake -S . -B build-asan $(SANITIZED) -DVELLMORE_SANITIZER=address
	nice cmake --build build-asan -j$(JOBS)
	cd build-asan && LD_LIBRARY_PATH=$(CURDIR)/build-asan $(ASAN_ENV) ctest --output-on-failure -j$(JOBS)

test-tsan: deps
	cmake -S . -B build-tsan $(SANITIZED) -DVELLMORE_SANITIZER=thread
	nice cmake --build build-tsan -j$(JOBS)
	cd build-tsan && LD_LIBRARY_PATH=$(CURDIR)/build-tsan $(TSAN_ENV) ctest --output-on-failure -j$(JOBS)

# Each fuzz target runs FUZZ_SECONDS on a scratch copy of its committed seeds; any crash, hang,
# leak or sanitizer report fails the run and leaves the input in build-fuzz/findings.
fuzz: deps
	cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ $(LAUNCHER)
	nice cmake --build build-fuzz -j$(JOBS)
	tests/fuzz/run-all build-fuzz $(FUZZ_SECONDS)

# Orca under Xvfb listens while tests/screen-reader sends fixed key sequences to the client
# against the demo server; the transcripts land in $(BUILD)/screen-reader.
test-screen-reader: build
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(SCREEN_READER_PACKAGES)"
	/usr/bin/python3 tests/screen-reader/run.py $(BUILD)

bench: build
	$(BUILD)/bench/run-benchmarks $(BUILD)

package: build
	cmake --build $(BUILD) --target package

screenshots: build
	tools/screenshots/make-screenshots.sh $(BUILD) docs/screenshots

run: build
	@$(BUILD)/vellmore-demo-server --port $(PORT) & server=$$!; \
	trap 'kill $$server 2>/dev/null; wait $$server 2>/dev/null' EXIT INT TERM; \
	sleep 0.3; \
	kill -0 $$server 2>/dev/null || exit 1; \
	$(BUILD)/vellmore -base http://127.0.0.1:$(PORT) $(ARGS)

# Every C++ file git tracks, except fuzz seeds.
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h' ':!:tests/fuzz/corpus/*')

format: deps
	clang-format -i $(FORMAT_FILES)

format-check: deps
	clang-format --dry-run -Werror $(FORMAT_FILES)

# The cross toolchain's build takes at most 6 jobs (VELLMORE_WINDOWS_JOBS), the program's too.
# The Linux build gives the icon scaler the cross build runs; for the tests, also the demo
# server the Windows program talks to and the command line's texts it must match.
windows: windows-deps configure
	cmake --build $(BUILD) --target vellmore-icon-resize -j$(JOBS)
	packaging/windows/make-windows.sh $(WINDOWS_BUILD) $(BUILD)

test-windows: windows-deps configure
	cmake --build $(BUILD) --target vellmore vellmore-demo-server vellmore-icon-resize -j$(JOBS)
	VELLMORE_WINDOWS_TESTS=ON packaging/windows/make-windows.sh $(WINDOWS_BUILD) $(BUILD)
	xvfb-run -a -s '-screen 0 1280x1024x24' packaging/windows/test-windows.sh $(WINDOWS_BUILD) $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz $(WINDOWS_BUILD)
