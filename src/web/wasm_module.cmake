# zu_tesslo.wasm: a standalone WebAssembly module without emscripten's script glue, so
# that it instantiates inside an AudioWorkletGlobalScope, which has no fetch, no
# XMLHttpRequest and no DOM. The page compiles it and hands it to the worklet; the
# scripts supply the few system imports themselves (web/zu-engine.js).

# Every function that web_api.h declares, and nothing else.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/web_api.h zu_web_declarations REGEX "zu_web_[a-z_]+\\(")
set(zu_web_exports "")
foreach(line ${zu_web_declarations})
  string(REGEX MATCH "zu_web_[a-z_]+\\(" name "${line}")
  string(REPLACE "(" "" name "${name}")
  list(APPEND zu_web_exports "_${name}")
endforeach()
list(REMOVE_DUPLICATES zu_web_exports)
list(JOIN zu_web_exports "," zu_web_export_list)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web_api.h)

add_executable(zu_tesslo_web web_api.cpp)
target_link_libraries(zu_tesslo_web PRIVATE zu_web)
set_target_properties(zu_tesslo_web PROPERTIES
  OUTPUT_NAME zu_tesslo
  SUFFIX .wasm
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web)
target_link_options(zu_tesslo_web PRIVATE
  # A library without main: the module exports _initialize, which runs the static
  # constructors once before any other call.
  --no-entry
  -sSTANDALONE_WASM=1
  "-sEXPORTED_FUNCTIONS=${zu_web_export_list}"
  # The heap grows while songs are read and sessions made, never while one plays; the
  # scripts make their views on the memory afresh after a growth.
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=8MB
  -sMAXIMUM_MEMORY=512MB
  -sTOTAL_STACK=256KB
  -sERROR_ON_UNDEFINED_SYMBOLS=1)

# The page beside the module: build/wasm/web is the whole site, with the factory bank.
file(GLOB zu_web_page_files RELATIVE ${PROJECT_SOURCE_DIR}/web CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/web/*.html ${PROJECT_SOURCE_DIR}/web/*.css ${PROJECT_SOURCE_DIR}/web/*.js)
set(zu_web_page_copies)
foreach(file ${zu_web_page_files})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/web/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${file} ${CMAKE_BINARY_DIR}/web/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${file})
  list(APPEND zu_web_page_copies ${CMAKE_BINARY_DIR}/web/${file})
endforeach()
file(GLOB zu_web_bank CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/patches/*.json)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/web/bank.json
  COMMAND ${CMAKE_COMMAND} -DOUT=${CMAKE_BINARY_DIR}/web/bank.json -DFOLDER=${PROJECT_SOURCE_DIR}/patches
          -P ${CMAKE_CURRENT_SOURCE_DIR}/bundle_bank.cmake
  DEPENDS ${zu_web_bank} ${CMAKE_CURRENT_SOURCE_DIR}/bundle_bank.cmake
  COMMENT "Bundling the factory bank for the page")
add_custom_target(zu_web_page ALL DEPENDS ${zu_web_page_copies} ${CMAKE_BINARY_DIR}/web/bank.json)
add_dependencies(zu_tesslo_web zu_web_page)
