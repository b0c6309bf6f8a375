# Shared helpers for the folder targets.

# qpx_library(NAME DEPS dep...) : one library from every .cpp below the calling folder.
function(qpx_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # A layer with headers only so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_definitions(${name} PRIVATE QPX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# qpx_test(NAME DEPS dep...) : one GoogleTest program from every .cpp in the calling folder.
function(qpx_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qpx_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QPX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QPX_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    QPX_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QPX_QPX_EXE="$<TARGET_FILE:qpx>")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QPX_DATA_DIR=${QPX_DATA_DIR};QT_QPA_PLATFORM=offscreen")
endfunction()

# qpx_fuzzer(NAME SOURCE DEPS dep...) : a libFuzzer target.
function(qpx_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
