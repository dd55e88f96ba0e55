# The Windows build: both programs, the headless script host and the Windows test programs.
add_compile_definitions(UNICODE _UNICODE WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0800)
set(MIRAVOLT_LINK_OPTIONS -static -municode)
# Resource scripts find the icons, manifests and shared templates of both programs.
set(CMAKE_RC_FLAGS
  "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR}/apps/miravolt -I${CMAKE_SOURCE_DIR}/apps/update")
# Their version resources take the project version from a generated header.
configure_file(apps/version.h.in ${CMAKE_BINARY_DIR}/generated/miravolt_version.h @ONLY)
string(APPEND CMAKE_RC_FLAGS " -I${CMAKE_BINARY_DIR}/generated")
set(MIRAVOLT_SYSTEM_LIBS
  ole32 oleaut32 uuid comctl32 wininet iphlpapi shell32 shlwapi user32 gdi32 advapi32 bcrypt)

add_library(framework STATIC
  src/framework/application.cpp
  src/framework/dialog.cpp
  src/framework/dispatcher.cpp
  src/framework/guids.cpp
  src/framework/html_dialog.cpp
  src/framework/platform_error.cpp
  src/framework/script_engine.cpp
  src/framework/text.cpp
  src/framework/thread.cpp
)
target_link_libraries(framework PUBLIC rules ${MIRAVOLT_SYSTEM_LIBS})

# Browser implementations: each program links exactly one.
add_library(browser_script STATIC src/framework/browser_script.cpp)
target_link_libraries(browser_script PUBLIC framework)
add_library(browser_webbrowser STATIC src/framework/browser_webbrowser.cpp)
target_link_libraries(browser_webbrowser PUBLIC framework)

# The client's subsystems, one library: the page windows' tables bind the services and the
# services act on the windows.
file(GLOB MIRAVOLT_CLIENT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/host/*.cpp
  ${CMAKE_SOURCE_DIR}/src/services/*.cpp
  ${CMAKE_SOURCE_DIR}/src/http/*.cpp
  ${CMAKE_SOURCE_DIR}/src/report/*.cpp
  ${CMAKE_SOURCE_DIR}/src/network/*.cpp
  ${CMAKE_SOURCE_DIR}/src/tray/*.cpp
  ${CMAKE_SOURCE_DIR}/src/main_window/*.cpp)
list(FILTER MIRAVOLT_CLIENT_SOURCES EXCLUDE REGEX "_rules\\.cpp$")
add_library(host STATIC ${MIRAVOLT_CLIENT_SOURCES})
target_link_libraries(host PUBLIC framework)
# The usage-report endpoint hosts: the default report endpoint, the main window's and the
# analytics collection endpoint.
set(MIRAVOLT_REPORT_HOST "report.miravolt.example" CACHE STRING
  "Host of the default usage-report endpoint")
set(MIRAVOLT_MAIN_REPORT_HOST "client.miravolt.example" CACHE STRING
  "Host of the main window's usage-report endpoint")
set(MIRAVOLT_ANALYTICS_HOST "www.google-analytics.com" CACHE STRING
  "Host of the analytics collection endpoint")
target_compile_definitions(host PRIVATE
  MIRAVOLT_REPORT_HOST="${MIRAVOLT_REPORT_HOST}"
  MIRAVOLT_MAIN_REPORT_HOST="${MIRAVOLT_MAIN_REPORT_HOST}"
  MIRAVOLT_ANALYTICS_HOST="${MIRAVOLT_ANALYTICS_HOST}")

set(MIRAVOLT_CLIENT_RC ${CMAKE_SOURCE_DIR}/apps/miravolt/miravolt.rc)

add_executable(miravolt WIN32
  apps/miravolt/main.cpp apps/miravolt/browser_choice.cpp ${MIRAVOLT_CLIENT_RC})
target_link_libraries(miravolt PRIVATE host browser_webbrowser)
target_link_options(miravolt PRIVATE ${MIRAVOLT_LINK_OPTIONS})

file(GLOB MIRAVOLT_UPDATER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/updater/*.cpp)
list(FILTER MIRAVOLT_UPDATER_SOURCES EXCLUDE REGEX "_rules\\.cpp$")
add_library(updater STATIC ${MIRAVOLT_UPDATER_SOURCES} src/services/registry_key.cpp)
target_link_libraries(updater PUBLIC framework)

add_executable(update WIN32 apps/update/main.cpp apps/update/update.rc)
target_link_libraries(update PRIVATE updater)
target_link_options(update PRIVATE ${MIRAVOLT_LINK_OPTIONS})
# The publisher's update-signing public keys (scripts/update-key.sh prints one): one key, or two
# separated by ";" while keys are rotated. An updater without a key follows any description, so
# it is built only when asked for by name, for the tests.
set(MIRAVOLT_UPDATE_PUBLIC_KEY "" CACHE STRING
  "Publisher's ECDSA P-256 public keys for update descriptions: 128 hex digits (X then Y), two keys separated by ;")
option(MIRAVOLT_UNSIGNED_UPDATES
  "Build an update.exe without a publisher key, which follows unsigned descriptions (tests only)"
  OFF)

# Builds the key list into an updater target. ";" is CMake's list separator, which would split
# a compile definition on the command line: the definition goes into a header of the target's
# own, written only when it changes, so the program receives the list as written.
function(miravolt_update_keys target keys)
  string(REPEAT "[0-9A-Fa-f]" 128 hex_key)
  if(NOT keys MATCHES "^${hex_key}(;${hex_key})?$")
    message(FATAL_ERROR "MIRAVOLT_UPDATE_PUBLIC_KEY must be one public key of 128 hexadecimal "
                        "digits, or two separated by ';' (scripts/update-key.sh prints one)")
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/generated/${target})
  file(CONFIGURE OUTPUT ${folder}/update_public_keys.h
       CONTENT "#define MIRAVOLT_UPDATE_PUBLIC_KEY \"@keys@\"\n" @ONLY)
  target_include_directories(${target} PRIVATE ${folder})
  target_compile_definitions(${target} PRIVATE MIRAVOLT_HAS_UPDATE_PUBLIC_KEY)
endfunction()

if(NOT MIRAVOLT_UPDATE_PUBLIC_KEY STREQUAL "")
  if(MIRAVOLT_UNSIGNED_UPDATES)
    message(FATAL_ERROR "Give either MIRAVOLT_UPDATE_PUBLIC_KEY or MIRAVOLT_UNSIGNED_UPDATES=ON, "
                        "not both")
  endif()
  miravolt_update_keys(update "${MIRAVOLT_UPDATE_PUBLIC_KEY}")
  list(LENGTH MIRAVOLT_UPDATE_PUBLIC_KEY key_count)
  message(NOTICE "-- update.exe: SIGNED updates; it follows only descriptions signed by "
                 "${key_count} publisher key(s)")
elseif(MIRAVOLT_UNSIGNED_UPDATES)
  target_compile_definitions(update PRIVATE MIRAVOLT_UNSIGNED_UPDATES)
  message(NOTICE "-- update.exe: UNSIGNED updates; it follows any description and runs any "
                 "installer a server names (built for tests; never ship it)")
else()
  message(FATAL_ERROR "No update key: an update.exe without one runs whatever installer any "
                      "server names. Give the publisher's public key "
                      "(-DMIRAVOLT_UPDATE_PUBLIC_KEY=..., made by scripts/update-key.sh), or "
                      "-DMIRAVOLT_UNSIGNED_UPDATES=ON to build an updater that follows unsigned "
                      "descriptions on purpose.")
endif()

# Code signing. Given the publisher's certificate, both programs are signed as soon as they are
# linked, and the installer signs its uninstaller before packing it and itself once written
# (installer/), all through scripts/sign-programs.sh. The certificate's password is read from
# the build's environment (MIRAVOLT_SIGN_PASSWORD), never kept in the cache.
set(MIRAVOLT_SIGN_PKCS12 "" CACHE FILEPATH
  "PKCS#12 file with the publisher's code-signing certificate and key; empty signs nothing")
set(MIRAVOLT_SIGN_TIMESTAMP_URL "" CACHE STRING
  "RFC 3161 time-stamp server for the signatures; empty: no time stamp")
set(MIRAVOLT_SIGN_COMMAND "")
if(MIRAVOLT_SIGN_PKCS12)
  if(NOT EXISTS "${MIRAVOLT_SIGN_PKCS12}" OR IS_DIRECTORY "${MIRAVOLT_SIGN_PKCS12}")
    message(FATAL_ERROR "MIRAVOLT_SIGN_PKCS12: no such file: ${MIRAVOLT_SIGN_PKCS12}")
  endif()
  find_program(MIRAVOLT_OSSLSIGNCODE osslsigncode)
  if(NOT MIRAVOLT_OSSLSIGNCODE)
    message(FATAL_ERROR "MIRAVOLT_SIGN_PKCS12 is set but osslsigncode is missing "
                        "(Debian package osslsigncode; scripts/setup.sh installs it)")
  endif()
  set(MIRAVOLT_SIGN_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/sign-programs.sh)
  set(MIRAVOLT_SIGN_COMMAND ${CMAKE_COMMAND} -E env
      "MIRAVOLT_SIGN_PKCS12=${MIRAVOLT_SIGN_PKCS12}"
      "MIRAVOLT_SIGN_TIMESTAMP_URL=${MIRAVOLT_SIGN_TIMESTAMP_URL}")
  message(STATUS "Signing the programs and the installer with ${MIRAVOLT_SIGN_PKCS12}")
else()
  message(STATUS "No code-signing certificate: programs and installer are not signed")
endif()
# A change of certificate or time-stamp server links, signs and packs the programs again: the
# signing runs as part of the link, which would otherwise count as done.
set(MIRAVOLT_SIGN_STAMP ${CMAKE_BINARY_DIR}/generated/code_signing.txt)
file(CONFIGURE OUTPUT ${MIRAVOLT_SIGN_STAMP}
     CONTENT "@MIRAVOLT_SIGN_PKCS12@\n@MIRAVOLT_SIGN_TIMESTAMP_URL@\n" @ONLY)
foreach(program miravolt update)
  set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${MIRAVOLT_SIGN_STAMP})
  if(MIRAVOLT_SIGN_COMMAND)
    set_property(TARGET ${program} APPEND PROPERTY LINK_DEPENDS ${MIRAVOLT_SIGN_PKCS12})
    add_custom_command(TARGET ${program} POST_BUILD
      COMMAND ${MIRAVOLT_SIGN_COMMAND} bash ${MIRAVOLT_SIGN_SCRIPT} $<TARGET_FILE:${program}>
      VERBATIM)
  endif()
endforeach()

add_executable(miravolt-script tools/miravolt_script.cpp ${MIRAVOLT_CLIENT_RC})
target_link_libraries(miravolt-script PRIVATE host browser_script)
target_link_options(miravolt-script PRIVATE ${MIRAVOLT_LINK_OPTIONS})

# The installer of both programs and the pages.
add_subdirectory(installer)

# The sample pages lie beside the programs, with the jQuery that the split window's frame
# page loads, taken from Debian's libjs-jquery package (scripts/setup.sh installs it).
set(MIRAVOLT_JQUERY /usr/share/javascript/jquery/jquery.min.js CACHE FILEPATH
  "jQuery copied beside the sample pages")
add_custom_target(sample_pages ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/res ${CMAKE_BINARY_DIR}/res
  COMMAND ${CMAKE_COMMAND} -E copy ${MIRAVOLT_JQUERY} ${CMAKE_BINARY_DIR}/res/jquery.min.js)

option(MIRAVOLT_BENCH "Build the benchmark programs (run on demand, never by CTest)" OFF)
if(MIRAVOLT_BENCH)
  add_subdirectory(bench)
endif()

if(MIRAVOLT_TESTS)
  include(cmake/wine_tests.cmake)
  add_subdirectory(tests/fixtures)
  add_subdirectory(tests/win)
  add_subdirectory(tests/script)
  add_subdirectory(tests/e2e)
  add_subdirectory(tools/preview)
  add_subdirectory(tests/page)
endif()
