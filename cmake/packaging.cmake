# What `cmake --install` ships besides the library, its header and quarn: a
# CMake package, so find_package(quarn) gives quarn::quarn, and a pkg-config
# file. The CMake package finds the prefix from where it lies.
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

# pkg-config: the prefix the package is installed into (`cmake --install
# --prefix` may name another than the configured one, so the file is written
# at install time), the rest plainly below ${prefix}, as pkg-config's own
# --define-prefix expects for a relocated tree.
set(QUARN_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(QUARN_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(QUARN_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
install(CODE "
  set(QUARN_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(QUARN_PC_LIBDIR [[${QUARN_PC_LIBDIR}]])
  set(QUARN_PC_INCLUDEDIR [[${QUARN_PC_INCLUDEDIR}]])
  set(PROJECT_VERSION ${PROJECT_VERSION})
  configure_file([[${CMAKE_CURRENT_LIST_DIR}/quarn.pc.in]] [[${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/quarn.pc]] @ONLY)
")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/quarn.pc DESTINATION ${QUARN_PC_DIR})
