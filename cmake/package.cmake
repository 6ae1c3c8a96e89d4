# The Debian package holds what `cmake --install` installs; scripts/build-package builds it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelltor)
set(CPACK_PACKAGE_VENDOR "Tamo Rieskant")
set(CPACK_PACKAGE_CONTACT "Tamo Rieskant")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Code editor for C/C++, CSS, HTML and PHP")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quelltor opens a folder as a project, edits its files in tabs with syntax\n"
    "highlighting for C and C++, CSS, HTML and PHP, finds and replaces in the\n"
    "current file and searches every file of the project. Its user interface\n"
    "is German.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
# The libraries come from the binary through dpkg-shlibdeps; Qt's German catalogue is read
# at run time, so no linker dependency names it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
include(CPack)
