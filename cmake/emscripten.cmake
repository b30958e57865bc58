# Cross build for the browser: WebAssembly with Debian's emscripten package.
if(DEFINED ENV{EMSCRIPTEN})
  set(zu_emscripten_root $ENV{EMSCRIPTEN})
else()
  set(zu_emscripten_root /usr/share/emscripten)
endif()
if(NOT EXISTS ${zu_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
  message(FATAL_ERROR "emscripten not found in ${zu_emscripten_root}: install Debian's emscripten")
endif()
include(${zu_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)

# Emscripten's own optimiser runs under Node and finds its parser there.
set(ENV{NODE_PATH} /usr/share/nodejs)

# 128-bit WebAssembly SIMD (every current browser has it): the compiler vectorises the
# engine's loops, with the same results as scalar code since nothing is contracted or
# reordered. No -msse2: with no x86 instruction set defined, the voices' lane kernels take
# their plain C++ form, which the compiler vectorises like any other loop and which gives
# the bits of the native SSE2 and AVX2 kernels. WebAssembly's own exceptions, so that our
# host's readers report bad songs and patches as they do natively (they throw and catch
# inside themselves); nothing on the audio path throws.
set(CMAKE_C_FLAGS_INIT "-msimd128")
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -fwasm-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-msimd128 -fwasm-exceptions")
