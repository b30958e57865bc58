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
