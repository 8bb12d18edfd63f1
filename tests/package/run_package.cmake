# Script mode: "cpack -G DEB" on the build, then the package's name, control
# fields and files, and its program run from the unpacked tree without
# library paths.
#   -DBUILD_DIR -DWORK_DIR -DVERSION; -DCPACK -DDPKG_DEB (the programs);
#   -DLIBDIR -DBINDIR -DINCLUDEDIR (relative to the prefix); -DPROJ_DIR (a
#   PROJ directory for the program)
include(${CMAKE_CURRENT_LIST_DIR}/../support/RunUnaided.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run(${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
run(dpkg --print-architecture)
string(STRIP "${last_output}" architecture)
set(deb ${WORK_DIR}/terravex_${VERSION}_${architecture}.deb)
if(NOT EXISTS ${deb})
    file(GLOB made ${WORK_DIR}/*.deb)
    message(FATAL_ERROR "no ${deb}; cpack wrote [${made}]")
endif()

run(${DPKG_DEB} -f ${deb} Package Version Depends)
set(control "${last_output}")
if(NOT control MATCHES "Package: terravex\n" OR NOT control MATCHES "Version: ${VERSION}\n")
    message(FATAL_ERROR "unexpected control fields:\n${control}")
endif()
# PROJ, Boost.Filesystem and (for the feature server) cpp-httplib from their
# packages, with the versions built against.
foreach(dependency "libproj[0-9]+ \\(>= [0-9.]+\\)" "libboost-filesystem[0-9.]+ \\(>= [^)]+\\)"
                   "libcpp-httplib[0-9.]+ \\(>= [^)]+\\)")
    if(NOT control MATCHES "Depends: ([^\n]*, )?${dependency}")
        message(FATAL_ERROR "Depends lacks ${dependency}:\n${control}")
    endif()
endforeach()

set(root ${WORK_DIR}/root)
run(${DPKG_DEB} -x ${deb} ${root})
set(usr ${root}/usr)
foreach(file ${BINDIR}/terravex ${BINDIR}/terravex-feature-server ${LIBDIR}/libterravex.so ${LIBDIR}/libterravex.so.0
             ${LIBDIR}/libterravex_platform.so.0 ${INCLUDEDIR}/terravex/terravex.h
             ${INCLUDEDIR}/terravex/version.h ${INCLUDEDIR}/terravex/platform/parla.h
             ${LIBDIR}/cmake/Terravex/TerravexConfig.cmake
             ${LIBDIR}/cmake/Terravex/TerravexTargets.cmake ${LIBDIR}/pkgconfig/terravex.pc)
    if(NOT EXISTS ${usr}/${file})
        message(FATAL_ERROR "the package lacks /usr/${file}")
    endif()
endforeach()

run_unaided(${usr}/${BINDIR}/terravex ${usr}/${LIBDIR} "resolve" --help)
run_unaided(${usr}/${BINDIR}/terravex ${usr}/${LIBDIR} "^terravex ${VERSION} \\(PROJ " --version)
run_unaided(${usr}/${BINDIR}/terravex ${usr}/${LIBDIR} "OGC URN: +urn:ogc:def:crs:EPSG::25832\n"
            resolve --proj-dir ${PROJ_DIR} EPSG:25832)
run_unaided(${usr}/${BINDIR}/terravex-feature-server ${usr}/${LIBDIR}
            "^usage: terravex-feature-server --config FILE" --help)
