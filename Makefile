# Strata: `make run` plays the demo theme, `make test` runs the whole suite.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test deps build clean

run: build
	./$(BUILD)/bin/strata

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)
