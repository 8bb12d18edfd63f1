# The Debian package: "cpack -G DEB" in the build directory writes
# terravex_<version>_<architecture>.deb with everything "cmake --install"
# installs (library, headers, CMake package, pkg-config file, program) under
# /usr. Depends lists the packages of the shared libraries the binaries link
# (PROJ, Boost.Filesystem, cpp-httplib, the C++ runtime), as dpkg-shlibdeps finds them; a
# host that builds against the package also needs their development files.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME terravex)
set(CPACK_PACKAGE_VENDOR "Terravex")
set(CPACK_PACKAGE_CONTACT "Terravex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "The CRS layer of a geographic feature server: CRS identifiers to CRS objects, point \
transformation through PROJ, identifiers written back, failures as exceptions with OGC \
service-exception codes. With the terravex command-line program and \
terravex-feature-server, an example host serving GeoJSON files as OGC API Features and WFS 2.0.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libproj-dev, libboost-dev, libboost-filesystem-dev, libboost-system-dev")
include(CPack)
