# Installation as a CMake package (KivReporter::core, KivReporter::designer),
# a pkg-config file (kivreporter), the programs and the docs; a Debian
# package through CPack (cpack -G DEB in the build folder).
include(CMakePackageConfigHelpers)

set(KIV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KivReporter)
set(kiv_libraries kivcore)
if(TARGET kivdsgn)
  list(APPEND kiv_libraries kivdsgn)
endif()
install(TARGETS ${kiv_libraries} EXPORT KivReporterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${KIV_INCLUDE_PREFIX} ${CMAKE_INSTALL_INCLUDEDIR})

# public headers, each under its layer's folder: <kivreporter/output/KivFile.h>
foreach(layer platform output report designer)
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${layer})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${layer}
      DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${KIV_INCLUDE_PREFIX}
      FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()

install(EXPORT KivReporterTargets NAMESPACE KivReporter:: DESTINATION ${KIV_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KivReporterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KivReporterConfig.cmake INSTALL_DESTINATION ${KIV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KivReporterConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KivReporterConfig.cmake ${PROJECT_BINARY_DIR}/KivReporterConfigVersion.cmake
  DESTINATION ${KIV_CMAKE_DIR})

# relocatable: the prefix is found from where the file lies
file(RELATIVE_PATH KIV_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kivreporter.pc.in ${PROJECT_BINARY_DIR}/kivreporter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kivreporter.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# the programs: those in apps/ and the general form runner
foreach(program kiv kivview kivdemo kivdesign kivform)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "*.kfm" PATTERN "*.sql" PATTERN "CMakeLists.txt")

set(CPACK_PACKAGE_NAME kivreporter)
set(CPACK_PACKAGE_VENDOR "KivReporter")
set(CPACK_PACKAGE_CONTACT "KivReporter developers <kivreporter@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-base-dev, qt6-svg-dev, fonts-liberation2, fonts-dejavu-core")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
