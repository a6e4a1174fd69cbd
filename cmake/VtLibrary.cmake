# Every folder of the shared library is one static library made of the
# sources it holds; a new unit only needs its files in the folder. The
# folders named in VT_UNITY_FOLDERS are compiled in batches (vt_unity), so
# their file-local names must be unique in the folder too. records/ is not
# among them: its record layouts bring the names of their layout namespaces
# in with using-directives, and two such namespaces share names.
function(vt_folder_library name)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
  else()
    add_library(${name} STATIC ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
  get_filename_component(_dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(_dir IN_LIST VT_UNITY_FOLDERS)
    vt_unity(${name})
  endif()
endfunction()

# What every test program gets: the test support, the whole library,
# GoogleTest with its main, the shared precompiled header (clang), and its
# tests listed one by one in CTest (so `ctest -j` runs them side by side and
# `ctest -R` picks them by name).
#
# Each test also names the resource it mostly uses, for a ctest run given a
# resource file (`make test` writes one, build/resources.json): "cpus"
# for a test that computes, "waits" for one that spends most of its time
# waiting on other processes (a virtual display worked by keystrokes with
# pauses between them, a print spooler). The test programs named in
# VT_WAITING_TESTS (tests/programs/CMakeLists.txt) are of the second kind,
# labelled "waits"; so `make test` runs that many waiting tests beside as
# many computing ones as there are cores. A plain `ctest -j N` ignores the
# resources and runs N tests of any kind.
function(vt_test_program target)
  target_link_libraries(${target} PRIVATE vt_test_support vt_all GTest::gtest GTest::gtest_main Threads::Threads)
  vt_test_compile_options(${target})
  if(TARGET vt_test_pch)
    target_precompile_headers(${target} REUSE_FROM vt_test_pch)
  endif()
  set(_kind cpus)
  if(target IN_LIST VT_WAITING_TESTS)
    set(_kind waits)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VT_SOURCE_DIR=${PROJECT_SOURCE_DIR};VT_BINARY_DIR=${PROJECT_BINARY_DIR}"
               RESOURCE_GROUPS "${_kind}:1" LABELS ${_kind}
    DISCOVERY_TIMEOUT 60)
endfunction()

# One test program per tests/<folder>/*_test.cpp (the program tests, whose
# files link different program units): <folder>_<file>.
function(vt_folder_tests)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  get_filename_component(_dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(_t ${_tests})
    get_filename_component(_n ${_t} NAME_WE)
    set(_target ${_dir}_${_n})
    add_executable(${_target} ${_t})
    vt_test_program(${_target})
  endforeach()
endfunction()

# One test program for all of tests/<folder>/*_test.cpp (the library's
# folders): <folder>_tests. Most of a test file's compile is GoogleTest, Qt
# and the standard library parsed again, so with VT_UNITY the files are
# compiled together, VT_UNITY_BATCH files to a unit: that work is done once
# per batch instead of once per file. A new test file joins by being there.
# File-local names (anonymous namespaces, statics, macros) share a unit with
# the other files of the folder, so each must be unique in the folder;
# VT_UNITY_BATCH=0 compiles each folder as one unit and shows every clash.
function(vt_folder_test_program)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _tests)
    return()
  endif()
  get_filename_component(_dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(_target ${_dir}_tests)
  add_executable(${_target} ${_tests})
  vt_test_program(${_target})
  vt_unity(${_target})
  # The whole program once more in one process, its tests in a random order
  # (GoogleTest prints the seed; --gtest_random_seed=N repeats an order): a
  # test that leaves state for the next one fails here. The sanitized suite
  # leaves these out (label "shuffled"): it runs every test once already, and
  # an order that leaks shows in the plain build.
  add_test(NAME ${_target}.shuffled COMMAND ${_target} --gtest_shuffle)
  set_tests_properties(${_target}.shuffled PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VT_SOURCE_DIR=${PROJECT_SOURCE_DIR};VT_BINARY_DIR=${PROJECT_BINARY_DIR}"
    RESOURCE_GROUPS "cpus:1" LABELS "cpus;shuffled")
endfunction()

# Compiles a target's sources together in batches when VT_UNITY is on. gcc
# warns about a class whose base is in an anonymous namespace (a test and its
# fixture) once the file is included into a batch (it then looks like a
# header's class); within one target that is what is meant, so that warning
# is off there.
function(vt_unity target)
  if(NOT VT_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VT_UNITY_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Test programs carry line tables only (file and line in a backtrace): full
# debug information roughly doubles the time to compile them. They are
# optimised at -O1: the code they test is the library's, compiled as the
# build type says, and gcc spends about a quarter less time on a test unit
# than at -O2 (the largest units of the build are test units).
function(vt_test_compile_options target)
  target_compile_options(${target} PRIVATE -g1 -O1)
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
