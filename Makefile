# The two set-up commands: `make demo` and `make test`. Both install what is
# missing (scripts/deps.txt), configure and build before they run.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
DEMO_DIR ?= demo
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build test demo soak bench format tidy clean install screenshots

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# `make install PREFIX=/usr DESTDIR=/tmp/stage`: the GNU install directories
# under PREFIX, staged below DESTDIR when given.
install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

demo: build
	@$(BUILD_DIR)/bin/sa demo --dir $(DEMO_DIR)

soak: build
	@SA_SOAK_KILLS=1000 $(BUILD_DIR)/bin/sa_kill_soak

# The README's pictures of the desktop, taken in a real display server.
screenshots: build
	@mkdir -p docs && for case in BothPanels* ThePanelStaysLive*; do \
		SA_SCREENSHOT_DIR=$(CURDIR)/docs LC_ALL=C TZ=UTC QT_QPA_PLATFORM=xcb \
		xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD_DIR)/bin/desktop_tests \
		--gtest_filter="Desktop.$$case" || exit 1; done

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

tidy: configure
	@git ls-files 'src/*.cpp' | xargs clang-tidy -p $(BUILD_DIR) --quiet

clean:
	@rm -rf $(BUILD_DIR)
