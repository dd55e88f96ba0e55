# The fuzz targets in the test run (native build only): one test builds them with clang, then
# each target runs for MIRAVOLT_FUZZ_SECONDS from its seeds and what earlier runs learned, so a
# parser that starts to crash, read out of range or break a checked property shows at once. The
# long run stays fuzz/run.sh on its own.
set(MIRAVOLT_FUZZ_SECONDS 2 CACHE STRING "Seconds each fuzz target runs in the test run")
find_program(MIRAVOLT_CLANGXX clang++)
if(MIRAVOLT_CLANGXX)
  set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
  set(fuzz_run bash ${CMAKE_SOURCE_DIR}/fuzz/run.sh --no-setup --build-dir ${fuzz_dir})
  add_test(NAME fuzz.build COMMAND ${fuzz_run} --build-only)
  set_tests_properties(fuzz.build PROPERTIES FIXTURES_SETUP fuzz_targets TIMEOUT 900)
  file(GLOB fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(source ${fuzz_sources})
    get_filename_component(name ${source} NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" name ${name})
    add_test(NAME fuzz.${name}
      COMMAND ${fuzz_run} --no-build --targets ${name} --time ${MIRAVOLT_FUZZ_SECONDS})
    set_tests_properties(fuzz.${name} PROPERTIES FIXTURES_REQUIRED fuzz_targets TIMEOUT 120)
  endforeach()
else()
  message(WARNING "clang++ not found: the fuzz targets are not part of the test run")
endif()
