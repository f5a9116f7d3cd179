# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= $(shell nproc)
FILE ?=
PREFIX ?= /usr/local

.PHONY: deps configure build run test test-asan bench bench-peers fuzz clean install package screenshots

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Runs the program as an installed one runs: settings in the user's
# configuration folder, the shipped tag table and extension list read from
# data/ (through the XDG data folders) and the user's changes to them saved in
# the user's data folder. Nothing the user keeps is in $(BUILD_DIR), so
# `make clean` takes none of it.
RUN_SHARE = $(abspath $(BUILD_DIR))/share
run: build
	@mkdir -p $(RUN_SHARE) && ln -sfn $(CURDIR)/data $(RUN_SHARE)/tagwright
	@TAGWRIGHT_CONFIG_DIR="$${XDG_CONFIG_HOME:-$$HOME/.config}/Tagwright" \
	  XDG_DATA_DIRS="$(RUN_SHARE):$${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" \
	  $(BUILD_DIR)/src/app/tagwright $(if $(FILE),"$(abspath $(FILE))")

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

# The README's pictures, taken afresh under Xvfb.
screenshots: build
	@scripts/screenshots.sh $(BUILD_DIR)

bench: build
	@$(BUILD_DIR)/bench/tagwright_bench

# The program beside vim and Kate on 100 MB pages under Xvfb, with its
# targets judged (bench/peers.sh; ROUNDS, PEERS and PAGES choose the run).
ROUNDS ?= 5
PEERS ?= vim,kate
PAGES ?= sjis,utf8,eucjp
bench-peers: build
	@bench/peers.sh --build $(BUILD_DIR) --rounds $(ROUNDS) --peers $(PEERS) --pages $(PAGES)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
