# Shared by the project's scripts: package installation and build helpers.

# The Debian packages the main job needs: the machine library and tesslo (which draws its
# pictures with cairo, its texts in DejaVu Sans).
ZU_MAIN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsndfile1-dev libcli11-dev nlohmann-json3-dev
  libcairo2-dev fonts-dejavu-core
)

# The Debian packages the native build needs (the machine library, tesslo, the LV2
# bundle, the tests and the benchmarks).
ZU_NATIVE_PACKAGES=(
  "${ZU_MAIN_PACKAGES[@]}"
  python3
  googletest libgtest-dev libbenchmark-dev libfftw3-dev
  lv2-dev liblilv-dev lilv-utils sordi
)

# Everything the test lanes need besides: -m32, the Windows cross build and Wine, and
# the fuzzing and memory-checking tools.
ZU_PACKAGES=(
  "${ZU_NATIVE_PACKAGES[@]}"
  g++-multilib
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386
  clang libclang-rt-14-dev valgrind
)

# What the generators in tools/ need to write their tables again (gen_maths_constants.py
# uses mpmath); nothing in the build or the test lanes runs them.
ZU_GENERATOR_PACKAGES=(
  python3 python3-mpmath
)

# The browser lane: the WebAssembly toolchain (its optimiser needs node-acorn), Node.js
# for the test programs and Debian's Chromium for them to drive, with a font for the
# screenshots. npm comes with Node.js (or is Debian's npm where that is Debian's).
ZU_WEB_PACKAGES=(
  emscripten node-acorn nodejs chromium fonts-dejavu-core
)

# Installs the named Debian packages that are missing; updates the lists only then.
ensure_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' &&
     ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds one preset; fails when either step fails, also where the caller
# tests the answer (there `set -e` does not stop a function).
build_preset() {
  cmake --preset "$1" >/dev/null || return 1
  cmake --build --preset "$1" || return 1
}

# Configures one preset and builds only the named targets of it.
build_preset_targets() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null || return 1
  cmake --build "build/$preset" --target "$@" || return 1
}

# What the page's tests and measures need: the packages, the WebAssembly build, the named
# native programs the page is compared with, and the test programs' locked npm packages
# (exactly the locked versions; nothing downloads a browser).
prepare_web_tests() {
  ensure_packages "${ZU_NATIVE_PACKAGES[@]}" "${ZU_WEB_PACKAGES[@]}"
  # Node.js from Debian leaves npm to a package of its own.
  command -v npm >/dev/null || ensure_packages npm
  export NODE_PATH=/usr/share/nodejs
  build_preset wasm || return 1
  build_preset_targets native "$@" || return 1
  (cd tests/web && npm ci --no-audit --no-fund --prefer-offline) || return 1
}
