# What `cmake --install` lays down: headers, library, schemas, a CMake package and kestrix.pc.

include(CMakePackageConfigHelpers)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/kestrix)

install(TARGETS kestrix EXPORT kestrix)
install(DIRECTORY include/kestrix TYPE INCLUDE)
install(DIRECTORY schemas DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrix)

install(EXPORT kestrix NAMESPACE kestrix:: FILE kestrixConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(kestrixConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kestrixConfigVersion.cmake DESTINATION ${package_dir})

# kestrix.pc finds the prefix from its own place, so `cmake --install --prefix` may choose any.
file(RELATIVE_PATH pkgconfig_to_prefix
    ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(cmake/kestrix.pc.in kestrix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kestrix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
