# Start-up checks and settings. Included from app/CMakeLists.txt.

# A real start-up without the window, so that two copies can run side by side in a test.
add_executable(startup_probe "${CMAKE_CURRENT_LIST_DIR}/startup_probe.cpp")
target_link_libraries(startup_probe PRIVATE corvane_appcore corvane_platform Qt6::Core
                                            corvane_warnings)

corvane_add_test(startup_tests
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/startup_tests.cpp"
  LIBS corvane_appcore)
target_compile_definitions(startup_tests PRIVATE
  CORVANE_STARTUP_PROBE="$<TARGET_FILE:startup_probe>")
add_dependencies(startup_tests startup_probe)
