# The Debian package: everything the install rules put under the prefix, installed under /usr,
# depending on the libraries (Qt 6 and the C++ runtime) that the binaries link, as
# dpkg-shlibdeps finds them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_CONTACT "The Corvane developers <developers@corvane.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "finds the library files that fill a disk")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvane finds the library files (*.DLL) that fill a disk, or any files\n"
    "matching a wildcard template, shows their sizes, dates and versions, and\n"
    "lets the user remove or archive the ones that are not needed. A calculator,\n"
    "a calendar and a help viewer come with it.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
