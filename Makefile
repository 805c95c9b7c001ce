# The two set-up commands: `make demo` and `make test`. Both install what is
# missing (scripts/deps.txt), configure and build before they run.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
DEMO_DIR ?= demo
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZERS = decimal picture date csv_import settings
# Leaks of fontconfig's and Qt's lifetime caches are not ours.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps configure build test demo soak bench fuzz sanitize format tidy clean install screenshots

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
	@mkdir -p docs && for case in BothPanels* ThePanelStaysLive* TheSalesChart* ThePreview*; do \
		SA_SCREENSHOT_DIR=$(CURDIR)/docs LC_ALL=C TZ=UTC QT_QPA_PLATFORM=xcb \
		xvfb-run -a -s "-screen 0 1280x1024x24" $(BUILD_DIR)/bin/desktop_tests \
		--gtest_filter="Desktop.$$case" || exit 1; done

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# Every harness of fuzz/ for FUZZ_SECONDS each, from its checked-in corpus;
# what they find goes to $(FUZZ_DIR)/corpus (copy a finding into fuzz/corpus
# to keep it replayed).
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSA_LIBFUZZER=ON >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZERS))
	@for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$f; echo "== fuzz_$$f ($(FUZZ_SECONDS) s)"; \
	  LC_ALL=C TZ=UTC $(FUZZ_DIR)/bin/fuzz_$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    $(FUZZ_DIR)/corpus/$$f fuzz/corpus/$$f || exit 1; \
	done

sanitize: deps
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSA_SANITIZE=ON >/dev/null
	@$(SANITIZE_ENV) cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) --timeout 1800

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format-14 -i

tidy: configure
	@scripts/check-tidy.sh $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
