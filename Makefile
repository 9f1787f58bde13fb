# The two set-up commands: `make demo` and `make test`.
BUILD ?= build
DEMO_BUILD ?= build-release
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
WINDOWS_BUILD ?= build-windows
WINDOWS_TEST_BUILD ?= build-windows-test
WEB_BUILD ?= build-web
WINDOWS_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
FUZZ_SECONDS ?= 60
TEST_FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: test demo setup unit-tests sanitize-tests fuzz windows windows-test install dist dist-test web web-test web-screenshot bench-web workbench-test

# Installs what is missing (see setup.sh): each command installs what it needs.
setup:
	bash setup.sh test

# Every test: the suite, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets over their seeds and for a
# short run each, the suite of the Windows programs under Wine, the web page
# in Chromium, and the release archives.
test: setup
	$(MAKE) unit-tests sanitize-tests
	$(MAKE) fuzz FUZZ_SECONDS=$(TEST_FUZZ_SECONDS)
	$(MAKE) windows-test
	$(MAKE) web-test
	$(MAKE) workbench-test
	$(MAKE) dist-test

unit-tests:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize-tests:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRENFALL_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j $(JOBS)

fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWRENFALL_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Windows programs (MinGW-w64), static, into $(WINDOWS_BUILD)/.
windows:
	bash setup.sh windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=Release $(WINDOWS_TOOLCHAIN)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target programs

# The whole suite built for Windows and run under Wine (see tests/windows-suite.sh).
windows-test:
	bash setup.sh windows
	bash tests/windows-suite.sh $(WINDOWS_TEST_BUILD) $(JOBS) $(BUILD)

# The programs, manual pages, README and examples under PREFIX.
PREFIX ?= /usr/local
install:
	bash setup.sh demo
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target programs
	cmake --install $(DEMO_BUILD) --prefix $(PREFIX)

# The release archives, into dist/ (see dist.sh); dist-test unpacks them and
# runs the sample through each.
dist: windows web
	bash setup.sh dist
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target programs
	bash dist.sh $(DEMO_BUILD) $(WINDOWS_BUILD) $(WEB_BUILD)

dist-test: dist
	bash tests/dist-test.sh $(WINDOWS_BUILD)/dist-test $(WEB_BUILD)

demo:
	bash setup.sh demo
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target programs make_sample
	bash examples/demo.sh $(DEMO_BUILD)

# Not a set-up command: the benchmark (see README, Performance).
.PHONY: bench
bench:
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target programs make_corpus
	bash bench/run.sh $(DEMO_BUILD)

# The web page beside the native programs at 200,000 entries (bench/web.mjs).
bench-web: web
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target programs make_corpus
	WEB_TEST_NODE_MODULES=$$(bash tests/web/node-modules.sh $(WEB_BUILD)) \
	  node bench/web.mjs $$(pwd)/$(WEB_BUILD)/index.html $(DEMO_BUILD) $(WEB_BUILD)/bench

# The web page (see web/): the programs compiled to WebAssembly with
# Debian's emscripten, put with the page's own files into one file,
# $(WEB_BUILD)/index.html.
web:
	bash setup.sh web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS) --target programs
	node web/build.mjs $(WEB_BUILD)

# The README's picture of the page's translating section, web/workbench.png
# (web/workbench-screenshot.mjs, in Debian's Chromium).
web-screenshot: web
	bash setup.sh screenshot
	WEB_TEST_NODE_MODULES=$$(bash tests/web/node-modules.sh $(WEB_BUILD)) \
	  node web/workbench-screenshot.mjs $(WEB_BUILD)/index.html examples web/workbench.png

# The page driven in Debian's Chromium and compared with the native programs
# (see tests/web-test.sh).
web-test: web
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target programs make_corpus
	bash tests/web-test.sh $(WEB_BUILD) $(DEMO_BUILD)

# The workbench's module (web/workbench.js) in Node against the native
# programs, with its times at 100,000 entries (tests/workbench-test.mjs).
workbench-test: web
	cmake -S . -B $(DEMO_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target programs make_corpus
	node tests/workbench-test.mjs $(WEB_BUILD) $(DEMO_BUILD) $(WEB_BUILD)/workbench-test
