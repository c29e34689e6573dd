# What `cmake --install` puts under the prefix, and the Debian package of it that
# `cmake --build <build> --target package` makes. Installed, tevara finds js/ and the showcase in
# <prefix>/share/tevara (App/TevaraResources.hpp); that folder mirrors the source tree, so the
# showcase's links into js/ lead to the installed modules.
include(GNUInstallDirs)
install(TARGETS tevara RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/js DESTINATION ${CMAKE_INSTALL_DATADIR}/tevara)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/showcase
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tevara/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tevara)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tevara maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Native Linux host for hybrid web applications")
set(CPACK_PACKAGE_DESCRIPTION
    "Shows an app package (config.xml, Info.plist and a www folder) in a WebKitGTK web view and gives its pages native plugins through a message bridge. The tevara command runs, installs and packages such apps.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries tevara links name the packages it depends on (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What `tevara install` and `tevara package --deb` call when they are there, xdg-open for the
# links apps open, and the camera's GStreamer elements (loaded at run time, not linked).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "desktop-file-utils, dpkg, xdg-utils, gstreamer1.0-plugins-good")
# The build keeps its debugging information; the package does without.
set(CPACK_STRIP_FILES ON)
include(CPack)
