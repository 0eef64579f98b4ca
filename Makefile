# Vellmore desktop: one-command set-up on Debian.
#   make run    install what is missing, build, start the demo server and open the client against it
#   make test   install what is missing, build, run every test (widget tests offscreen)
#   make package       the Debian package, build/vellmore_<version>_<arch>.deb
#   make screenshots   regenerate docs/screenshots/ (demo server and client under Xvfb)

BUILD      ?= build
BUILD_TYPE ?= Release
PORT       ?= 8737
ARGS       ?=

# Everything the build, the tests and the benchmarks use.
DEB_PACKAGES := cmake ninja-build g++ make pkg-config \
	qt6-base-dev libgl-dev libfontconfig-dev libcurl4-openssl-dev nlohmann-json3-dev \
	libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev \
	libgtest-dev libgmock-dev libbenchmark-dev \
	fonts-dejavu-core binutils-mingw-w64-x86-64 time ca-certificates \
	desktop-file-utils appstream dpkg-dev file xvfb xauth x11-utils

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build test run bench package screenshots clean

all: build

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVELLMORE_WERROR=ON

build: configure
	cmake --build $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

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

clean:
	rm -rf $(BUILD)
