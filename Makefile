# The two set-up commands: `make demo` and `make test`.
BUILD ?= build
DEMO_BUILD ?= build-release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: test demo

test:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo:
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target textdump textpack shrinkwell make_sample
	bash examples/demo.sh $(DEMO_BUILD)

# Not a set-up command: the benchmark (see README, Performance).
.PHONY: bench
bench:
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target textdump textpack shrinkwell make_corpus
	bash bench/run.sh $(DEMO_BUILD)
