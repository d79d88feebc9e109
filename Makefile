# The two commands: `make run` and `make test` (see README.md).
JOBS     ?= $(shell nproc)
BUILD    ?= build
TESTDIR  ?= build-test
TSANDIR  ?= build-tsan
CMAKE_GEN = -G Ninja

.PHONY: all deps run engine test tsan bench clean

all: engine

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLM_TESTS=OFF -DKOLM_BENCH=ON

engine: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: engine
	$(BUILD)/bin/kolm_sample $(abspath $(BUILD))/sample/Kolm.big
	cd $(BUILD)/bin && KOLM_FRAMES=$(if $(FRAMES),$(FRAMES),120) ./kolm /bgl $(abspath $(BUILD))/sample/Kolm.big $(ARGS)

$(TESTDIR)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(TESTDIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	  -DKOLM_SANITIZE=address,undefined

$(TSANDIR)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(TSANDIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
	  -DKOLM_SANITIZE=thread

# Every test under ASan and UBSan, then the threaded programs under TSan.
test: deps $(TESTDIR)/build.ninja $(TSANDIR)/build.ninja
	@scripts/run-tests.sh $(TESTDIR) $(TSANDIR) $(JOBS)

# Only the ThreadSanitizer pass.
tsan: deps $(TSANDIR)/build.ninja
	cmake --build $(TSANDIR) -j $(JOBS) --target threaded_tests
	cd $(TSANDIR) && ctest --output-on-failure -j $(JOBS) -L threads

bench: engine
	@for b in $(BUILD)/bench/*; do echo "== $$b"; $$b --benchmark_min_time=0.2 || exit 1; done

clean:
	rm -rf $(BUILD) $(TESTDIR) $(TSANDIR)
