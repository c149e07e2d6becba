# Quillbrook: `make run` starts the application, `make test` runs every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
# Compilations that use a precompiled header are cached only with these relaxations.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: all deps configure build run test bench bench-quick fuzz clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

run: build
	@bash scripts/run-app build/src/app/quillbrook

test: build
	@cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

# Every benchmark at the three school sizes; bench-quick: the 1x school, short runs, and
# the full pull of a school and the CSV import of a file a twentieth of their full size
# (QB_BENCH_QUICK=1).
bench: build
	@cmake --build --preset default -j $(JOBS) --target benches
	@bash scripts/run-benches

bench-quick: build
	@cmake --build --preset default -j $(JOBS) --target benches
	@QB_BENCH_SCALES=1 QB_BENCH_QUICK=1 bash scripts/run-benches --benchmark_min_time=0.01

# The fuzz targets built with libFuzzer and the sanitizers (build-fuzz/), each checked to see its
# reader's code, then fuzzed for QB_FUZZ_SECONDS seconds (30 unless given).
fuzz: deps
	@cmake --preset fuzz -DQB_FUZZ_SECONDS=$${QB_FUZZ_SECONDS:-30} >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)
	@cd build-fuzz && ctest -L fuzz --output-on-failure -j $(JOBS)

clean:
	@rm -rf build build-fuzz
