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

# Emscripten 3.1.6 carries the C++ library of LLVM 14, which lacks a few C++20 pieces
# the engine uses; the header below fills them in where the library has none.
set(CMAKE_CXX_FLAGS_INIT "-include ${CMAKE_CURRENT_LIST_DIR}/wasm/libcxx_compat.h")
