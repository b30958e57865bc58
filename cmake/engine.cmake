# The engine: one static library that every front end links (the machine library,
# the tests, the benchmarks). Each source folder adds its own files to it.
add_library(zu_engine STATIC)
target_include_directories(zu_engine PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_compile_features(zu_engine PUBLIC cxx_std_20)
target_link_libraries(zu_engine PUBLIC zu_maths)
