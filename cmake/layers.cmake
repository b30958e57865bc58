# The layers of the tree as libraries. Each source folder is one library that sees its own
# headers and those of the libraries it links, and nothing else: its headers are staged
# under build/include/<library>/ as a link named after the folder, and only that staged
# root is an include directory. "voice/voice.h" therefore resolves for zu_voice and the
# libraries above it, and an include that points up the chain fails to compile.

# zu_add_layer(NAME [INTERFACE] [HEADERS files...] [SOURCES files...] [LINKS libraries...])
# From the folder's own CMakeLists.txt: the folder's library, linking the layers below it.
# HEADERS stages only the named headers of the folder, for a library that shows part of
# it; INTERFACE makes a library of headers only.
function(zu_add_layer name)
  cmake_parse_arguments(ARG "INTERFACE" "" "HEADERS;SOURCES;LINKS" ${ARGN})
  if(ARG_INTERFACE)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    target_compile_features(${name} INTERFACE cxx_std_20)
    zu_layer_headers(${name} INTERFACE HEADERS ${ARG_HEADERS})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    target_compile_features(${name} PUBLIC cxx_std_20)
    zu_layer_headers(${name} HEADERS ${ARG_HEADERS})
  endif()
endfunction()

# zu_layer_headers(TARGET [INTERFACE] [HEADERS files...])
# Stages the current folder's headers (or the named ones) for TARGET and its users.
function(zu_layer_headers name)
  cmake_parse_arguments(ARG "INTERFACE" "" "HEADERS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  if(ARG_HEADERS)
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(header ${ARG_HEADERS})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
    endforeach()
  else()
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  if(ARG_INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
  else()
    target_include_directories(${name} PUBLIC ${root})
  endif()
endfunction()

# An object library of a layer's AVX2 kernels, built into the layer on x86-64 only; the
# CPU is asked at run time whether they can run. Never contracted into fused operations,
# so that they give the bits of the SSE2 kernels; FMA says whether the code may ask for a
# fused multiply-add itself (ON or OFF). An object library of its own, so that a test can
# check that it shares no code.
function(zu_add_avx2_kernels layer source fma)
  if(NOT (CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"))
    return()
  endif()
  get_filename_component(stem ${source} NAME_WE)
  set(target zu_${stem})
  if(fma)
    set(fma_flag -mfma)
  else()
    set(fma_flag -mno-fma)
  endif()
  add_library(${target} OBJECT ${source})
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} PRIVATE zu_maths)
  target_compile_features(${target} PRIVATE cxx_std_20)
  target_compile_options(${target} PRIVATE -mavx2 ${fma_flag} -ffp-contract=off)
  target_sources(${layer} PRIVATE $<TARGET_OBJECTS:${target}>)
endfunction()
