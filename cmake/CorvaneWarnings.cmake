# One place for compiler settings that every target of the project shares.
add_library(corvane_warnings INTERFACE)
target_compile_options(corvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wold-style-cast -Wshadow)
target_compile_definitions(corvane_warnings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT QT_NO_KEYWORDS)
# GCC 12 at -O3 reports overlapping copies inside std::string's operator+ that cannot happen
# (GCC bug 105329: "char + std::string" and "text" + std::string prepend to a temporary). The
# other builds (-O2) keep the warning, where it has never fired falsely here.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(corvane_warnings INTERFACE $<$<CONFIG:Release>:-Wno-restrict>)
endif()
if(CORVANE_WERROR)
  target_compile_options(corvane_warnings INTERFACE -Werror)
  target_compile_definitions(corvane_warnings INTERFACE _GLIBCXX_ASSERTIONS)
endif()
if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CORVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
