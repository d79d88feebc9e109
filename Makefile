# The two commands: `make run` and `make test` (see README.md).
JOBS     ?= $(shell nproc)
BUILD    ?= build
TESTDIR  ?= build-test
TSANDIR  ?= build-tsan
BENCHDIR ?= build-bench
CMAKE_GEN = -G Ninja
# The sanitizer trees of `make test` build with clang: it compiles the test
# programs about three times faster than g++ (see README, Build time). The
# release and bench trees keep the system's default compiler.
SAN_CC   ?= clang
SAN_CXX  ?= clang++
# Both sanitizer trees: the engine with line tables, the test programs' own
# code at -O0 and without them (cmake/Kolm.cmake, KOLM_TEST_DEBUG). The
# engine at -O1 under ASan and UBSan, where -O0 code runs the tests about
# twice as long; at -O0 under TSan, whose tests run as long either way and
# whose -O1 costs two fifths more compile time.
SAN_FLAGS = -DCMAKE_BUILD_TYPE=Debug -DKOLM_TEST_OPTIMIZE=-O0 -DKOLM_TEST_DEBUG=-g0 -DKOLM_WERROR=ON
ASAN_FLAGS = $(SAN_FLAGS) -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DKOLM_SANITIZE=address,undefined
TSAN_FLAGS = $(SAN_FLAGS) -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O0" -DKOLM_SANITIZE=thread

.PHONY: all deps run engine test test-trees configured-trees tsan bench clean

all: engine

# DEPS_DONE: a make started by this one after the check skips it.
deps:
	@$(if $(DEPS_DONE),:,scripts/install-deps.sh)

# The release tree of `make run`: the program and its tools only.
$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLM_TESTS=OFF -DKOLM_BENCH=OFF \
	  -DKOLM_WERROR=ON

engine: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The release tree's absolute path. Make's path functions split a path at
# its spaces, so it is put together by hand and quoted wherever it is used.
BUILD_PATH = $(if $(filter /%,$(BUILD)),$(BUILD),$(CURDIR)/$(BUILD))

# The run keeps its saves, shader cache and user settings in a documents
# folder of the build's own (made as needed, gone with `make clean`), not in
# the home folder that every clone shares.
run: export KOLM_DOCUMENTS ?= $(BUILD_PATH)/documents
run: engine
	"$(BUILD_PATH)/bin/kolm_sample" "$(BUILD_PATH)/sample/Kolm.big"
	cd "$(BUILD_PATH)/bin" && KOLM_FRAMES=$(if $(FRAMES),$(FRAMES),120) KOLM_INPUT="$(BUILD_PATH)/sample/input.txt" \
	  KOLM_FRAME_TIMES="$(BUILD_PATH)/frame-times.csv" KOLM_SOUND_WAV="$(BUILD_PATH)/sample/mixdown.wav" \
	  ./kolm /bgl "$(BUILD_PATH)/sample/Kolm.big" $(ARGS)

$(TESTDIR)/build.ninja: CMakeLists.txt | deps
	CC=$(SAN_CC) CXX=$(SAN_CXX) cmake -S . -B $(TESTDIR) $(CMAKE_GEN) $(ASAN_FLAGS)

$(TSANDIR)/build.ninja: CMakeLists.txt | deps
	CC=$(SAN_CC) CXX=$(SAN_CXX) cmake -S . -B $(TSANDIR) $(CMAKE_GEN) $(TSAN_FLAGS)

# Both sanitizer trees configure side by side: a configure runs on one core.
test-trees: deps
	@$(MAKE) --no-print-directory -j2 --output-sync=target DEPS_DONE=1 configured-trees
configured-trees: $(TESTDIR)/build.ninja $(TSANDIR)/build.ninja
	@:

# Every test under ASan and UBSan, then the threaded programs under TSan.
test: test-trees
	@scripts/run-tests.sh $(TESTDIR) $(TSANDIR) $(JOBS)

# Only the ThreadSanitizer pass.
tsan: deps $(TSANDIR)/build.ninja
	cmake --build $(TSANDIR) -j $(JOBS) --target threaded_tests
	cd $(TSANDIR) && ctest --output-on-failure -j $(JOBS) -L threads

# The benchmarks build in a release tree of their own, so that `make run`
# does not build them.
$(BENCHDIR)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BENCHDIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLM_TESTS=OFF -DKOLM_BENCH=ON \
	  -DKOLM_WERROR=ON

bench: deps $(BENCHDIR)/build.ninja
	cmake --build $(BENCHDIR) -j $(JOBS)
	@# bench/ also holds the CMake folders of the benchmarks: run the programs only.
	@rm -f $(BENCHDIR)/ratios.tsv
	@for b in $(BENCHDIR)/bench/*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$b"; KOLM_BENCH_RATIOS="$(if $(filter /%,$(BENCHDIR)),$(BENCHDIR),$(CURDIR)/$(BENCHDIR))/ratios.tsv" "$$b" --benchmark_min_time=0.1 --benchmark_repetitions=3 \
	    --benchmark_enable_random_interleaving=true || exit 1; done
	@bash bench/kit/ratio_table.sh $(BENCHDIR)/ratios.tsv $(BENCHDIR)/bench

clean:
	rm -rf $(BUILD) $(TESTDIR) $(TSANDIR) $(BENCHDIR)
