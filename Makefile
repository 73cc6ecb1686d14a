# Pelliwick: `make run` starts the window, `make test` runs every test.
# Each target first installs the Debian packages it needs that are missing.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD?= build-bench
PACKAGE_BUILD ?= build-package
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
WERROR     := $(if $(CI),ON,OFF)

BASE_PKGS  := g++ cmake ninja-build pkg-config libjpeg62-turbo-dev libpng-dev zlib1g-dev libwebp-dev libavif-dev \
              libjxl-dev qt6-base-dev qt6-svg-dev libqt6svg6
TEST_PKGS  := $(BASE_PKGS) binutils fonts-dejavu-core libjpeg-turbo-progs webp libavif-bin libjxl-tools libimage-exiftool-perl \
              libgtest-dev libgmock-dev desktop-file-utils appstream \
              clang libclang-rt-14-dev zsh fish dpkg-dev file lintian dbus-daemon bindfs \
              ntfs-3g exfatprogs exfat-fuse btrfs-progs xfsprogs strace
PACKAGE_PKGS := $(BASE_PKGS) dpkg-dev file lintian
BENCH_PKGS := $(BASE_PKGS) libjpeg-turbo-progs webp libavif-bin libjxl-tools libimage-exiftool-perl libbenchmark-dev \
              hyperfine time
FUZZ_PKGS  := $(BASE_PKGS) clang libclang-rt-14-dev

CONFIGURE = cmake -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLIWICK_WERROR=$(WERROR)

.PHONY: run test bench fuzz package build deps-base deps-test deps-bench deps-fuzz deps-package clean format

run: deps-base build
	@scripts/run-gui.sh $(BUILD)

test: deps-test
	$(CONFIGURE) -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
	CC=clang CXX=clang++ $(CONFIGURE) -B $(ASAN_BUILD) -DPELLIWICK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --output-on-failure -j $(JOBS) -LE no-sanitizer

build:
	$(CONFIGURE) -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

bench: deps-bench
	$(CONFIGURE) -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DPELLIWICK_BENCH=ON -DPELLIWICK_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run.sh $(BENCH_BUILD)

fuzz: deps-fuzz
	CC=clang CXX=clang++ $(CONFIGURE) -B $(FUZZ_BUILD) -DPELLIWICK_FUZZ=ON -DPELLIWICK_GUI=OFF -DPELLIWICK_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# One pelliwick_*.deb in this folder, built with Debian's hardening flags and checked by lintian.
package: deps-package
	scripts/build-package.sh $(PACKAGE_BUILD) $(JOBS) $(WERROR) .

deps-base:
	@scripts/install-deps.sh $(BASE_PKGS)
deps-test:
	@scripts/install-deps.sh $(TEST_PKGS)
deps-bench:
	@scripts/install-deps.sh $(BENCH_PKGS)
deps-fuzz:
	@scripts/install-deps.sh $(FUZZ_PKGS)
deps-package:
	@scripts/install-deps.sh $(PACKAGE_PKGS)

format:
	find base os ini wine launchers executables choices picture encoders convert settings discovery version startup watch gui cli tools tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD)
