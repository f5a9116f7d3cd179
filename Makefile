# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
FILE ?=
PREFIX ?= /usr/local

.PHONY: deps configure build run test test-asan bench fuzz clean install package

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Runs from $(BUILD_DIR)/run, where the shipped tag table is found on first
# start; the group viewer's extension list goes beside the executable.
run: build
	@mkdir -p $(BUILD_DIR)/run
	@[ -f $(BUILD_DIR)/run/Html.Tag ] || cp data/Html.Tag $(BUILD_DIR)/run/Html.Tag
	@[ -f $(BUILD_DIR)/src/app/tagwright.ext ] || cp data/tagwright.ext $(BUILD_DIR)/src/app/tagwright.ext
	@cd $(BUILD_DIR)/run && ../src/app/tagwright $(if $(FILE),"$(abspath $(FILE))")

# Every test headless; ends with ctest's summary.
test: build
	@scripts/run-tests.sh $(BUILD_DIR) $(ASAN_DIR)

# The program, its data, desktop entry, icons and metainfo under $(PREFIX);
# DESTDIR, when set, is put in front of every path (for staging).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# The Debian package, $(BUILD_DIR)/tagwright_<version>_<arch>.deb, for /usr.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

bench: build
	@$(BUILD_DIR)/bench/tagwright_bench

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
