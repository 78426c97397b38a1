# The version-resource reader on its own: the tests, the dump tool and the fuzzer need nothing else.
add_library(corvane_version_reader STATIC ${CMAKE_CURRENT_LIST_DIR}/../VersionResource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../VersionBlock.cpp)
corvane_expose(corvane_version_reader platform)
target_link_libraries(corvane_version_reader PRIVATE corvane_warnings)

add_library(corvane_version_fixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/version_fixtures.cpp)
corvane_expose(corvane_version_fixtures platform)
target_link_libraries(corvane_version_fixtures PRIVATE corvane_warnings)

# version_dump <file>: the file version as two hex words, or "none" (for comparing with other
# readers over directories of real files: scripts/compare-versions.sh).
add_executable(version_dump ${CMAKE_CURRENT_LIST_DIR}/version_dump.cpp)
target_link_libraries(version_dump PRIVATE corvane_version_reader corvane_warnings)

corvane_add_test(platform_version_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/version_reader_tests.cpp
  LIBS corvane_version_reader corvane_version_fixtures)

# Real PE files made at build time from the .rc files by the mingw-w64 binutils
# (packages binutils-mingw-w64-x86-64 and binutils-mingw-w64-i686); the host's cpp preprocesses.
find_program(CORVANE_CPP cpp)
set(_version_tools_found TRUE)
foreach(_arch x86_64 i686)
  foreach(_tool windres ld)
    find_program(CORVANE_MINGW_${_arch}_${_tool} ${_arch}-w64-mingw32-${_tool})
    if(NOT CORVANE_MINGW_${_arch}_${_tool})
      set(_version_tools_found FALSE)
    endif()
  endforeach()
endforeach()
if(NOT CORVANE_CPP)
  set(_version_tools_found FALSE)
endif()

if(_version_tools_found)
  set(_fixture_dir "${CMAKE_CURRENT_BINARY_DIR}/version_fixtures")
  file(MAKE_DIRECTORY "${_fixture_dir}")
  set(_fixture_files)
  foreach(_rc ver4 ver65535 verchoice nover)
    foreach(_arch x86_64 i686)
      if(_arch STREQUAL "x86_64")
        set(_suffix x64)
      else()
        set(_suffix x86)
      endif()
      set(_obj "${_fixture_dir}/${_rc}-${_suffix}.o")
      set(_dll "${_fixture_dir}/${_rc}-${_suffix}.dll")
      add_custom_command(
        OUTPUT "${_dll}"
        COMMAND ${CORVANE_MINGW_${_arch}_windres} --preprocessor=${CORVANE_CPP}
                "${CMAKE_CURRENT_LIST_DIR}/version_rc/${_rc}.rc" -O coff -o "${_obj}"
        COMMAND ${CORVANE_MINGW_${_arch}_ld} --dll -e 0 "${_obj}" -o "${_dll}"
        DEPENDS "${CMAKE_CURRENT_LIST_DIR}/version_rc/${_rc}.rc"
        COMMENT "Version fixture ${_rc}-${_suffix}.dll"
        VERBATIM)
      list(APPEND _fixture_files "${_dll}")
    endforeach()
  endforeach()
  add_custom_target(version_pe_fixtures DEPENDS ${_fixture_files})
  add_dependencies(platform_version_tests version_pe_fixtures)
  target_compile_definitions(platform_version_tests
    PRIVATE CORVANE_VERSION_FIXTURES="${_fixture_dir}")
else()
  message(STATUS "mingw-w64 binutils not found: the version tests skip the built PE files")
endif()

# libFuzzer: configure with CC=clang CXX=clang++ -DCORVANE_FUZZERS=ON, build version_fuzz and
# version_seeds, then for example
#   version_seeds seeds && cp <build>/platform/tests/version_fixtures/*.dll seeds/
#   version_fuzz -max_total_time=600 -rss_limit_mb=512 -timeout=5 -max_len=16384 corpus seeds
if(CORVANE_FUZZERS AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(version_fuzz
    ${CMAKE_CURRENT_LIST_DIR}/version_fuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../VersionResource.cpp ${CMAKE_CURRENT_LIST_DIR}/../VersionBlock.cpp)
  target_include_directories(version_fuzz PRIVATE
    $<TARGET_PROPERTY:corvane_version_reader,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(version_fuzz PRIVATE -fsanitize=fuzzer,address,undefined
                                              -fno-sanitize-recover=undefined)
  target_link_options(version_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(version_fuzz PRIVATE corvane_version_fixtures corvane_warnings)

  # Writes the fuzzer's seeds (the fixtures assembled in code) into a directory.
  add_executable(version_seeds ${CMAKE_CURRENT_LIST_DIR}/version_seeds.cpp)
  target_link_libraries(version_seeds PRIVATE corvane_version_fixtures corvane_warnings)
endif()
