# The two commands of the README: `make run` and `make test`. Everything else is a helper.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)

.PHONY: run test build configure deps bench screens clean format

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

run: build
	@if [ -x "$(BUILD_DIR)/src/vuzadadoze" ]; then \
		exec "$(BUILD_DIR)/src/vuzadadoze"; \
	else \
		echo "The program $(BUILD_DIR)/src/vuzadadoze was not built; see the build output above." >&2; exit 1; \
	fi

test: build
	@bash scripts/run-tests.sh $(PRESET)

bench: build
	@bash scripts/run-benchmarks.sh $(PRESET)

# Screenshots of the interface in every language and appearance, for people to look at.
screens: build
	@TZ=UTC xvfb-run -a -s "-screen 0 1280x1024x24" "$(BUILD_DIR)/tools/screens/vz_screens" "$(BUILD_DIR)/screens"

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build
