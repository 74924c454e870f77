# The libraries that kestrix calls. scripts/setup installs them.

find_package(ALGLIB REQUIRED)
find_package(Boost REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(FastFloat REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Threads REQUIRED)
find_package(XercesC REQUIRED)
find_package(ZLIB REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(hwloc REQUIRED IMPORTED_TARGET hwloc)
pkg_check_modules(libdeflate REQUIRED IMPORTED_TARGET libdeflate)

# Debian's package finds ALGLIB without making a target of it.
if(NOT TARGET ALGLIB::ALGLIB)
    add_library(ALGLIB::ALGLIB UNKNOWN IMPORTED)
    set_target_properties(ALGLIB::ALGLIB PROPERTIES
        IMPORTED_LOCATION ${ALGLIB_LIB}
        INTERFACE_INCLUDE_DIRECTORIES ${ALGLIB_INCLUDE_DIRS})
endif()
