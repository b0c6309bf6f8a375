# Quillpress: `make run` and `make test` install what is missing, build, then run.
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 30
CMAKE_GEN   := -G Ninja

.PHONY: all deps build run test bench tsan fuzz clean

all: build

deps:
	@tools/deps.sh

build: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQPX_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

# The demo: the sample templates are built with everything else. The window is not in this build,
# so with or without a display the catalogue is built headless to PDF. Entries the engine cannot
# build yet show as failed in the table without failing the target; no PDF at all, or a usage
# error or crash of qpx, fails it.
DEMO_PDF := build/demo-pdf
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: the demo window is not part of this build; building the catalogue to PDF instead"; fi
	@rm -rf $(DEMO_PDF); status=0; ./build/apps/qpx/qpx demo --build-all -o $(DEMO_PDF) || status=$$?; \
	  if [ $$status -gt 1 ]; then exit $$status; fi; \
	  if ! ls $(DEMO_PDF)/*.pdf >/dev/null 2>&1; then echo "make run: no PDF was built" >&2; exit 1; fi; \
	  if [ $$status -ne 0 ]; then echo "make run: some samples are not buildable yet (failed above)"; fi; \
	  echo "Demo PDFs: $$(cd $(DEMO_PDF) && pwd)"

test: deps
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQPX_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

bench: deps
	@tools/deps.sh debian-packages-bench.txt
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQPX_TESTS=OFF -DQPX_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	tools/run-benchmarks.sh build-bench

# Tests where threads share state (a stop request from another thread, pages and pictures drawn
# by two threads), run again under ThreadSanitizer; they run in `make test` as ordinary tests too.
TSAN_TARGETS := test_script_events test_script_interp test_preview test_graphics
TSAN_TESTS   := ReportStop\.TerminatedSetFromAnotherThread|RunLimits\.TerminateFromAnotherThread|RunLimits\.AHostFlagStops|PreviewThreads\.|PictureCache\.ReadersOnSeveralThreads

tsan: deps
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQPX_TSAN=ON >/dev/null
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	cd build-tsan && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' --no-tests=error

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQPX_FUZZ=ON -DQPX_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-bench build-tsan build-fuzz
