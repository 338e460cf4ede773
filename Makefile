# drux: the two commands a newcomer needs are `make run` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=Release
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test bench run clean sanitize fuzz soak contact-sheet doc-images

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

# The soak test (label soak) runs for hours: only `make soak` runs it.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE soak

# 100,000 offscreen frames of the showcase under a stream of random and broken messages;
# SOAK_FRAMES shortens it.
SOAK_FRAMES ?= 100000
soak: build
	cd $(BUILD) && DRUX_SOAK_FRAMES=$(SOAK_FRAMES) ctest --output-on-failure -L soak

# Benchmarks are not part of the default build: they need the peer libraries of deps-bench.txt.
bench: build
	@scripts/install-deps.sh scripts/deps-bench.txt
	cmake $(BUILD) > /dev/null
	cmake --build $(BUILD) -j $(JOBS) --target benches
	@set -e; for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b $(BENCH_ARGS); done

run: build
	@scripts/run-showcase.sh $(BUILD)

# docs/showcase.png: eight frames of the showcase on one sheet.
contact-sheet: build
	@scripts/contact-sheet.sh $(BUILD) docs/showcase.png

# The other pictures of the README and docs: the example presentations, the worked example of
# docs/project-format.md and the showcase's operator graph.
doc-images: build
	@scripts/doc-images.sh $(BUILD) docs

# The project reader's tests and druxtool under AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) $(CMAKE_FLAGS) -DDRUX_BUILD_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)"
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target test_project test_tools druxtool
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp $(SANITIZE_BUILD)/tests/project/test_project
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp $(SANITIZE_BUILD)/tests/tools/test_tools

# libFuzzer for FUZZ_TIME seconds each: the project parser (seeded with the packed examples),
# the message framing, the embedded mesh formats (seeded by make_mesh_seeds and the inputs
# that once failed, under fuzz/regressions/) and the image decoders (seeded by make_image_seeds).
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
fuzz: build
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_FLAGS) -DDRUX_FUZZ=ON \
	  -DDRUX_BUILD_TESTS=OFF -DDRUX_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_project_reader fuzz_message_framing \
	  fuzz_embedded_mesh make_mesh_seeds fuzz_image_decoders make_image_seeds
	mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/seeds $(FUZZ_BUILD)/corpus-framing \
	  $(FUZZ_BUILD)/corpus-mesh $(FUZZ_BUILD)/seeds-mesh $(FUZZ_BUILD)/corpus-image \
	  $(FUZZ_BUILD)/seeds-image
	cp $(BUILD)/examples/*.drux $(FUZZ_BUILD)/seeds/
	cd $(FUZZ_BUILD) && fuzz/fuzz_project_reader -max_total_time=$(FUZZ_TIME) -max_len=16384 \
	  -print_final_stats=1 corpus seeds
	cd $(FUZZ_BUILD) && fuzz/fuzz_message_framing -max_total_time=$(FUZZ_TIME) -max_len=4096 \
	  -print_final_stats=1 corpus-framing
	cd $(FUZZ_BUILD) && fuzz/make_mesh_seeds seeds-mesh && fuzz/fuzz_embedded_mesh \
	  -max_total_time=$(FUZZ_TIME) -max_len=8192 -print_final_stats=1 corpus-mesh seeds-mesh \
	  $(CURDIR)/fuzz/regressions/embedded_mesh
	cd $(FUZZ_BUILD) && fuzz/make_image_seeds seeds-image && fuzz/fuzz_image_decoders \
	  -max_total_time=$(FUZZ_TIME) -max_len=16384 -rss_limit_mb=4096 -print_final_stats=1 \
	  corpus-image seeds-image

clean:
	rm -rf $(BUILD)
