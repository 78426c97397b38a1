# The program's pictures and the code that renders them, part of the windows target.
target_sources(corvane_windows PRIVATE ${CMAKE_SOURCE_DIR}/app/ui/Pictures.cpp ${CMAKE_SOURCE_DIR}/app/ui/pictures/pictures.qrc)
