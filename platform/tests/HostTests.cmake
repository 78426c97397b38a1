# The host platform against real temporary directories, real processes and real files.
add_executable(corvane_instance_holder ${CMAKE_CURRENT_LIST_DIR}/instance_holder.cpp)
target_link_libraries(corvane_instance_holder PRIVATE corvane_platform corvane_warnings)

add_library(corvane_host_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/host_test_support.cpp)
corvane_expose(corvane_host_test_support platform)
target_link_libraries(corvane_host_test_support PRIVATE corvane_warnings)

corvane_add_test(platform_host_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_paths_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/host_listing_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/host_files_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/host_process_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/host_cache_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/host_program_directory_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/host_acting_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/host_instance_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/host_details_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/host_cache_model_tests.cpp
  LIBS corvane_platform corvane_host_test_support corvane_version_fixtures)
add_dependencies(platform_host_tests corvane_instance_holder corvane_map_holder)
target_compile_definitions(platform_host_tests PRIVATE
  CORVANE_INSTANCE_HOLDER="$<TARGET_FILE:corvane_instance_holder>"
  CORVANE_MAP_HOLDER="$<TARGET_FILE:corvane_map_holder>")

if(CORVANE_BENCHMARKS)
  add_executable(platform_listing_bench ${CMAKE_CURRENT_LIST_DIR}/listing_bench.cpp)
  target_link_libraries(platform_listing_bench PRIVATE corvane_platform corvane_warnings)
endif()
