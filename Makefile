# The README's commands. `make run` builds and plays the demo; `make test` builds and passes every test;
# `make cross` builds the engine-only library for arm64 and armhf and runs its tests under qemu
# (CROSS_ARGS passes on scripts/run-cross's options, for example CROSS_ARGS="-R soft_ arm64").
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build run test cross bench fuzz clean

setup:
	@scripts/setup-deps

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-demo $(BUILD)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

cross: build
	@scripts/setup-deps cross
	@scripts/run-cross -j $(JOBS) $(CROSS_ARGS)

bench: setup
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_BENCH=ON -DQUILL_TESTS=OFF > /dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@scripts/run-bench $(BUILD)-bench

fuzz: setup
	@cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILL_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUILL_DEMO=OFF > /dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS)
	@scripts/run-fuzz $(BUILD)-fuzz $(SECONDS)

clean:
	@rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz build-cross-arm64 build-cross-armhf build-cross-armhf-plain
