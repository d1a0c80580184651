# What `cmake --install` ships besides the library, its header and quarn: a
# CMake package, so find_package(quarn) gives quarn::quarn, and a pkg-config
# file. Both are relocatable: they find the prefix from where they lie.
include(CMakePackageConfigHelpers)

set(QUARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quarn)
install(EXPORT quarnTargets NAMESPACE quarn:: DESTINATION ${QUARN_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quarnConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/quarnConfig.cmake
  INSTALL_DESTINATION ${QUARN_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/quarnConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quarnConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/quarnConfigVersion.cmake
  DESTINATION ${QUARN_CMAKE_DIR})

# pkg-config: the prefix relative to the .pc file's own directory.
set(QUARN_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(QUARN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(QUARN_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(QUARN_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH QUARN_PC_UP "/prefix/${QUARN_PC_DIR}" "/prefix")
  set(QUARN_PC_PREFIX "\${pcfiledir}/${QUARN_PC_UP}")
  set(QUARN_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(QUARN_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/quarn.pc.in ${CMAKE_CURRENT_BINARY_DIR}/quarn.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/quarn.pc DESTINATION ${QUARN_PC_DIR})
