# The two commands of a fresh Debian machine: `make demo` and `make test`.
BUILD     ?= build
JOBS      ?= $(shell nproc)
PACKAGES  := g++ cmake ninja-build qt6-base-dev libcups2-dev libgtest-dev libbenchmark-dev libsqlite3-dev python3 cups cups-client xvfb xdotool fonts-dejavu-core
CMAKE_ARGS ?=
# The sanitizer suite and the reader fuzz targets (fuzz/run.sh).
ASAN_BUILD    ?= build-asan
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_PARALLEL ?= $(shell n=$$(nproc); [ $$n -gt 4 ] && n=4; echo $$n)
FUZZ_TARGETS  ?=
FUZZ_PACKAGES := clang libclang-rt-14-dev
# Sanitized builds compile at -O1 with line tables only: about half the time
# of -O2 -g, with reports that still name files and lines.
SAN_FLAGS     := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"

.PHONY: all deps configure build test demo bench clean sanitize fuzz-deps fuzz

all: build

deps:
	@missing=""; for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing $$(command -v ccache >/dev/null || echo ccache); \
	  else \
	    echo "Missing Debian packages:$$missing (run as root or install them)"; exit 1; \
	  fi; \
	fi

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	sh tools/demo.sh $(BUILD)

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf $(BUILD)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DVT_SANITIZE=ON -DVT_BENCH=OFF $(SAN_FLAGS) $(CMAKE_ARGS) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 1200

fuzz-deps: deps
	@missing=""; for p in $(FUZZ_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing Debian packages:$$missing (run as root or install them)"; exit 1; \
	  fi; \
	fi

# One libFuzzer program per reader, each run FUZZ_SECONDS from its kept inputs.
fuzz: fuzz-deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVT_FUZZ=ON -DVT_BENCH=OFF -DCMAKE_CXX_COMPILER=clang++ $(SAN_FLAGS) >/dev/null
	cmake --build $(FUZZ_BUILD) --target fuzz_targets -j $(JOBS)
	sh fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL) $(FUZZ_TARGETS)
