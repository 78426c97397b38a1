# corvane_add_test(<name> SOURCES <files...> LIBS <targets...> [QT])
# Builds one GoogleTest executable and registers its tests with CTest.
# QT: the test runs with a QApplication on the offscreen platform (for windows).
function(corvane_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} corvane_test_support GTest::gtest corvane_warnings)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE corvane_test_main_qt)
  else()
    target_link_libraries(${name} PRIVATE corvane_test_main_core)
  endif()
  # Where the program and the sources are, for tests that run the real binaries or read files.
  target_compile_definitions(${name} PRIVATE CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                                             CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    # The case names come from the tests' own name generators, not from a dump of the values.
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 300)
endfunction()
