# zu_tesslo.wasm: a standalone WebAssembly module without emscripten's script glue, so
# that it instantiates inside an AudioWorkletGlobalScope, which has no fetch, no
# XMLHttpRequest and no DOM. The page compiles it and hands it to the worklet; the
# worklet supplies the few imports itself (web/engine_imports.js).
set(zu_web_exports
  zu_web_create zu_web_destroy
  zu_web_parameter_count zu_web_parameter_name zu_web_parameter_min zu_web_parameter_max zu_web_parameter_default
  zu_web_set_parameter zu_web_note_on zu_web_note_off
  zu_web_tick_buffer zu_web_tick_samples zu_web_render_tick
)
list(TRANSFORM zu_web_exports PREPEND "_")
list(JOIN zu_web_exports "," zu_web_export_list)

add_executable(zu_tesslo_web $<TARGET_OBJECTS:zu_web_api>)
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
  # Fixed memory: sessions take everything they use when made, and views that the
  # worklet holds on the module's memory would be detached by a growth.
  -sALLOW_MEMORY_GROWTH=0
  -sINITIAL_MEMORY=4MB
  -sTOTAL_STACK=256KB
  -sERROR_ON_UNDEFINED_SYMBOLS=1)

# The page beside the module: build/wasm/web is the whole site.
set(zu_web_page_files index.html page.css page.js zu-audio.js zu-engine.js zu-processor.js)
set(zu_web_page_copies)
foreach(file ${zu_web_page_files})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/web/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${file} ${CMAKE_BINARY_DIR}/web/${file}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/${file})
  list(APPEND zu_web_page_copies ${CMAKE_BINARY_DIR}/web/${file})
endforeach()
add_custom_target(zu_web_page ALL DEPENDS ${zu_web_page_copies})
add_dependencies(zu_tesslo_web zu_web_page)
