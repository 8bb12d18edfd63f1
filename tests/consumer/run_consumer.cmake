# Script mode: install into a scratch prefix, configure and build the
# consumer project against it, run its hosts and the installed program
# without library paths, as a user would after "cmake --install".
#   -DBUILD_DIR -DSOURCE_DIR -DWORK_DIR -DLIBDIR -DBINDIR -DINCLUDEDIR (relative to the
#   prefix) -DPROJ_DIR (a PROJ directory for the hosts) -DWITH_TOOL=ON|OFF
file(REMOVE_RECURSE ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/../support/RunUnaided.cmake)

set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run_unaided(${WORK_DIR}/build/consumer ${prefix}/${LIBDIR} "consumer ok")
run_unaided(${WORK_DIR}/build/crs_host ${prefix}/${LIBDIR} "crs host ok" ${PROJ_DIR})

# The installed program starts from the prefix, and from a copy of the prefix
# elsewhere: nothing in the prefix names the place it was installed to.
set(moved ${WORK_DIR}/moved)
file(COPY ${prefix}/ DESTINATION ${moved})
if(WITH_TOOL)
    run_unaided(${prefix}/${BINDIR}/terravex ${prefix}/${LIBDIR} "resolve" --help)
    run_unaided(${moved}/${BINDIR}/terravex ${moved}/${LIBDIR} "urn:ogc:def:crs:EPSG::4326"
                resolve --proj-dir ${PROJ_DIR} EPSG:4326)
endif()

# The pkg-config file names the library, and its directories are those of
# the prefix it lies in.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${moved}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --cflags --libs terravex)
string(STRIP "${last_output}" flags)
separate_arguments(flag_list UNIX_COMMAND "${flags}")
set(headers_found OFF)
set(library_found OFF)
file(REAL_PATH "${moved}/${INCLUDEDIR}" include_dir)
file(REAL_PATH "${moved}/${LIBDIR}" lib_dir)
foreach(flag IN LISTS flag_list)
    if(flag MATCHES "^-([IL])(.+)")
        file(REAL_PATH "${CMAKE_MATCH_2}" dir)
        if(CMAKE_MATCH_1 STREQUAL "I" AND dir STREQUAL include_dir AND EXISTS "${dir}/terravex/terravex.h")
            set(headers_found ON)
        elseif(CMAKE_MATCH_1 STREQUAL "L" AND dir STREQUAL lib_dir AND EXISTS "${dir}/libterravex.so")
            set(library_found ON)
        endif()
    endif()
endforeach()
if(NOT headers_found OR NOT library_found OR NOT flags MATCHES "-lterravex( |$)")
    message(FATAL_ERROR "terravex.pc does not give the headers and library of ${moved}: ${flags}")
endif()
