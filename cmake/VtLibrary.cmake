# Every folder of the shared library is one static library made of the
# sources it holds; a new unit only needs its files in the folder.
function(vt_folder_library name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
  else()
    add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# One test program per tests/<folder>/*_test.cpp, discovered by CTest.
function(vt_folder_tests)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    get_filename_component(_dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(_target ${_dir}_${_n})
    add_executable(${_target} ${_t})
    target_link_libraries(${_target} PRIVATE vt_test_support vt_all GTest::gtest GTest::gtest_main Threads::Threads)
    vt_test_compile_options(${_target})
    if(TARGET vt_test_pch)
      target_precompile_headers(${_target} REUSE_FROM vt_test_pch)
    endif()
    gtest_discover_tests(${_target}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VT_SOURCE_DIR=${PROJECT_SOURCE_DIR};VT_BINARY_DIR=${PROJECT_BINARY_DIR}"
      DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()

# Test programs carry line tables only (file and line in a backtrace): full
# debug information roughly doubles the time to compile them.
function(vt_test_compile_options target)
  target_compile_options(${target} PRIVATE -g1)
endfunction()

# With clang (the sanitized build), the headers every test program parses
# (GoogleTest, Qt, much of the standard library) are compiled once into one
# precompiled header that all test programs share (their compile flags are
# the same): about a sixth of each test program's compile. With gcc the
# header is large and slow to load, saves almost nothing and brings the
# library's inlined code into warnings it does not give otherwise, so gcc
# compiles each test program in full. Only headers from outside the project
# go in. VT_TEST_PCH=OFF turns it off.
function(vt_test_pch)
  if(NOT VT_TEST_PCH OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_library(vt_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(vt_test_pch PRIVATE vt_test_support vt_all GTest::gtest GTest::gtest_main Threads::Threads)
  vt_test_compile_options(vt_test_pch)
  target_precompile_headers(vt_test_pch PRIVATE
    <gtest/gtest.h>
    <QApplication>
    <QByteArray>
    <QString>
    <QWidget>
    <algorithm>
    <chrono>
    <cstdint>
    <cstdio>
    <cstdlib>
    <cstring>
    <filesystem>
    <fstream>
    <functional>
    <map>
    <memory>
    <random>
    <set>
    <sstream>
    <string>
    <thread>
    <vector>)
  # clang stamps a precompiled header with its headers' times unless told
  # not to, and ccache then never reuses the programs compiled with it.
  target_compile_options(vt_test_pch PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()
