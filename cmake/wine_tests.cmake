# Tests of the Windows build run under wine64 in a throwaway prefix inside the build tree. The
# prefix is booted once per run by the fixture "wine"; the whole CTest run is expected to run
# inside one xvfb-run.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The 64-bit build runs under the 64-bit loader; the i686 build (the 32-bit tier) under the
# 32-bit loader (natively where the kernel runs 32-bit programs, as here; see
# scripts/wine32-bin). Each tier's folder of wine commands comes first on
# PATH, so "wine", "wineboot" and "winepath" in every test mean that tier's loader whether or
# not the 32-bit runtime is installed. Tests of the 32-bit tier are named "i686.*".
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(MIRAVOLT_WINE_BIN ${CMAKE_SOURCE_DIR}/scripts/wine64-bin)
  set(MIRAVOLT_TIER "")
else()
  set(MIRAVOLT_WINE_BIN ${CMAKE_SOURCE_DIR}/scripts/wine32-bin)
  set(MIRAVOLT_TIER "i686.")
endif()
# Tests that run at the same time never meet: each runs in a slot of its own, a prefix and an
# X display booted once per run by the fixture "wine" (tests/fixtures/wine_prefix.sh), and
# taken by tests/fixtures/wine_slot.py for as long as the test runs. Every command of a test
# under Wine starts with ${MIRAVOLT_WINE_SLOT}. As many slots as tests may run at once
# (ctest -j); more tests at once wait for a free slot.
set(MIRAVOLT_WINE_SLOTS 2 CACHE STRING "Wine prefixes and displays booted per test run")
set(MIRAVOLT_SLOTS_DIR ${CMAKE_BINARY_DIR}/wine-slots)
set(MIRAVOLT_WINE_SLOT ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/fixtures/wine_slot.py
    ${MIRAVOLT_SLOTS_DIR})
# Every Windows test program runs through one runner that keeps Wine's error lines in a log
# (wine-logs/ in the build tree) and prints them, with the exit status, when a run fails.
set(MIRAVOLT_WINE_RUN ${MIRAVOLT_WINE_SLOT} ${Python3_EXECUTABLE}
    ${CMAKE_SOURCE_DIR}/tests/fixtures/wine_run.py --wine ${MIRAVOLT_WINE_BIN}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MIRAVOLT_WINE_RUN})
# What the runner ends with when every test of a run was skipped.
set(MIRAVOLT_SKIP_EXIT_CODE 77)

set(MIRAVOLT_WINE_ENV
  # A relative prefix, which Wine refuses: a command that did not take a slot fails at once.
  "WINEPREFIX=no-slot-taken"
  "WINEDLLOVERRIDES=mscoree,mshtml="
  "WINEDEBUG=-all"
  "MIRAVOLT_TEST_LOGS=${CMAKE_BINARY_DIR}/wine-logs"
  "PATH=${MIRAVOLT_WINE_BIN}:$ENV{PATH}")

add_test(NAME ${MIRAVOLT_TIER}wine.prefix.boot
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fixtures/wine_prefix.sh boot ${MIRAVOLT_SLOTS_DIR}
          ${MIRAVOLT_WINE_SLOTS} $<TARGET_FILE:prefix_keeper>
          $<$<BOOL:${MIRAVOLT_TIER}>:--desktop>)
add_test(NAME ${MIRAVOLT_TIER}wine.prefix.stop
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fixtures/wine_prefix.sh stop ${MIRAVOLT_SLOTS_DIR})
set_tests_properties(${MIRAVOLT_TIER}wine.prefix.boot PROPERTIES
  FIXTURES_SETUP ${MIRAVOLT_TIER}wine ENVIRONMENT "${MIRAVOLT_WINE_ENV}" TIMEOUT 300)
set_tests_properties(${MIRAVOLT_TIER}wine.prefix.stop PROPERTIES
  FIXTURES_CLEANUP ${MIRAVOLT_TIER}wine ENVIRONMENT "${MIRAVOLT_WINE_ENV}")

# Marks tests as running under Wine: they need the booted slots and their environment.
function(miravolt_wine_tests)
  set_tests_properties(${ARGN} PROPERTIES
    FIXTURES_REQUIRED ${MIRAVOLT_TIER}wine ENVIRONMENT "${MIRAVOLT_WINE_ENV}" TIMEOUT 120)
endfunction()

# The runner's verdicts and the slot choice, with a shell standing in for Wine.
if(NOT MIRAVOLT_TIER)
  foreach(part wine_run wine_slot)
    add_test(NAME harness.${part}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/fixtures/${part}_test.py)
  endforeach()
endif()

include(GoogleTest)
# A GoogleTest program cross-built for Windows; every TEST in its sources becomes one test.
# The names of its tests are left in ${name}_tests, for properties of the whole program.
function(miravolt_wine_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest gmock gtest_main)
  target_link_options(${name} PRIVATE -static)
  # A run passes only with GoogleTest's passed line; a test that skips itself shows as skipped.
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "${MIRAVOLT_WINE_RUN};--framework;gtest")
  if(MIRAVOLT_TIER)
    # The 32-bit tier runs each program once as a whole, which keeps the tier short.
    set(tests ${MIRAVOLT_TIER}win.${name})
    add_test(NAME ${tests} COMMAND ${name})
    miravolt_wine_tests(${tests})
    set_tests_properties(${tests} PROPERTIES TIMEOUT 900)
  else()
    gtest_add_tests(TARGET ${name} SOURCES ${ARG_SOURCES} TEST_PREFIX "win." TEST_LIST tests)
    miravolt_wine_tests(${tests})
  endif()
  set_tests_properties(${tests} PROPERTIES SKIP_RETURN_CODE ${MIRAVOLT_SKIP_EXIT_CODE})
  set(${name}_tests ${tests} PARENT_SCOPE)
endfunction()

# GoogleTest from the sources of Debian's googletest package, built with the cross-compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
