# Thin wrapper over CMake. `make run` and `make test` do all set-up on a fresh
# Debian 12 machine: missing packages are installed first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test screenshots bench clean

all: build

deps:
	@scripts/install-deps.sh

# Configures once, and again whenever BUILD_TYPE differs from the build's.
configure: deps
	@if ! grep -qx 'CMAKE_BUILD_TYPE:STRING=$(BUILD_TYPE)' $(BUILD_DIR)/CMakeCache.txt 2>/dev/null; then \
		cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); \
	fi

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

run: build
	$(BUILD_DIR)/bin/main

test: build
	@scripts/run-tests.sh $(BUILD_DIR)

screenshots: build
	@scripts/screenshots.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
