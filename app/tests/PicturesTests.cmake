corvane_add_test(pictures_test SOURCES ${CMAKE_SOURCE_DIR}/app/tests/pictures_test.cpp LIBS corvane_windows QT)
