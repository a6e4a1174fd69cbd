# The two commands of a fresh Debian machine: `make demo` and `make test`.
BUILD     ?= build
JOBS      ?= $(shell nproc)
PACKAGES  := g++ cmake ninja-build lld qt6-base-dev libcups2-dev libgtest-dev libbenchmark-dev libsqlite3-dev python3 cups cups-client xvfb xdotool xdg-utils imagemagick fonts-dejavu-core openbox x11-xserver-utils strace
CMAKE_ARGS ?=
WAIT_JOBS ?= $(JOBS)
# The sanitized build (clang, AddressSanitizer, UndefinedBehaviorSanitizer and
# the fuzzer's coverage counters) serves both the sanitizer suite and the
# reader fuzz targets (fuzz/run.sh): the library is compiled once for both.
SAN_BUILD     ?= build-san
# The fuzz phase takes about FUZZ_TOTAL seconds in all, whatever the number of
# targets and cores: the seconds per target follow from it (fuzz/run.sh).
# FUZZ_SECONDS, when given, sets the seconds per target instead.
FUZZ_TOTAL    ?= 240
FUZZ_SECONDS  ?=
FUZZ_PARALLEL ?= $(shell n=$$(nproc); [ $$n -gt 4 ] && n=4; echo $$n)
FUZZ_TARGETS  ?=
FUZZ_PACKAGES := clang libclang-rt-14-dev
# Sanitized builds compile at -O1 with line tables only: about half the time
# of -O2 -g, with reports that still name files and lines. They leave out the
# program tests (tests/programs): those start the real programs, windows,
# Xvfb and cupsd, and spend their time in the unsanitized Qt, X and CUPS
# libraries, while the units they run are sanitized through the library
# tests and the fuzz targets; the plain build runs them all. With those tests
# gone no sanitized test starts a program, so the programs are left out too.
SAN_FLAGS     := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
                 -DVT_PROGRAM_TESTS=OFF -DVT_PROGRAMS=OFF
# LINE_TABLES=ON builds with line tables for debug information only, a
# smaller and faster build (CI uses it); the default is full debug information.
LINE_TABLES   ?= OFF
# The benchmarks are built only by `make bench` (BENCH_IN_ALL=ON builds them
# with everything else); `make test` and CI never run them.
BENCH_IN_ALL  ?= OFF

.PHONY: all deps configure build test demo bench clean sanitize sanitize-build fuzz-deps fuzz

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
	@cmake -S . -B $(BUILD) -G Ninja -DVT_LINE_TABLES=$(LINE_TABLES) -DVT_BENCH_IN_ALL=$(BENCH_IN_ALL) $(CMAKE_ARGS) >/dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The tests that mostly wait on other processes (label "waits": a virtual
# display worked by keystrokes, a print spooler) run WAIT_JOBS at a time
# beside JOBS tests that compute (cmake/VtLibrary.cmake, vt_test_program).
test: build
	@printf '{"version":{"major":1,"minor":0},"local":[{"cpus":[{"id":"0","slots":%d}],"waits":[{"id":"0","slots":%d}]}]}\n' \
	  $(JOBS) $(WAIT_JOBS) >$(BUILD)/resources.json
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $$(($(JOBS) + $(WAIT_JOBS))) \
	  --resource-spec-file resources.json --timeout 600

demo: build
	sh tools/demo.sh $(BUILD)

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

clean:
	rm -rf $(BUILD)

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

# The sanitized build: the whole suite and the fuzz programs.
sanitize-build: fuzz-deps
	@cmake -S . -B $(SAN_BUILD) -G Ninja -DVT_SANITIZE=ON -DVT_FUZZ=ON -DVT_BENCH=OFF \
	  -DCMAKE_CXX_COMPILER=clang++ $(SAN_FLAGS) $(CMAKE_ARGS) >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: sanitize-build
	cd $(SAN_BUILD) && QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 1200 -LE shuffled

# One libFuzzer program per reader, run from its kept inputs on the sanitized build.
fuzz: sanitize-build
	FUZZ_TOTAL=$(FUZZ_TOTAL) sh fuzz/run.sh $(SAN_BUILD) "$(FUZZ_SECONDS)" $(FUZZ_PARALLEL) $(FUZZ_TARGETS)
