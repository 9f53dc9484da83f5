# Installation as a CMake package (KivReporter::core, KivReporter::designer),
# pkg-config files (kivreporter, kivreporter-designer), the programs and the
# docs, in three components that CPack makes Debian packages of
# (cpack -G DEB in the build folder; see cmake/KivDebian.cmake).
include(CMakePackageConfigHelpers)

set(KIV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/KivReporter)
set(kiv_libraries kivcore)
if(TARGET kivdsgn)
  list(APPEND kiv_libraries kivdsgn)
endif()
install(TARGETS ${kiv_libraries} EXPORT KivReporterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${KIV_INCLUDE_PREFIX} ${CMAKE_INSTALL_INCLUDEDIR})

# public headers, each under its layer's folder: <kivreporter/output/KivFile.h>
foreach(layer platform output report designer)
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${layer})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${layer}
      DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${KIV_INCLUDE_PREFIX} COMPONENT Development
      FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()

install(EXPORT KivReporterTargets NAMESPACE KivReporter:: DESTINATION ${KIV_CMAKE_DIR}
  COMPONENT Development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/KivReporterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KivReporterConfig.cmake INSTALL_DESTINATION ${KIV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KivReporterConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KivReporterConfig.cmake ${PROJECT_BINARY_DIR}/KivReporterConfigVersion.cmake
  DESTINATION ${KIV_CMAKE_DIR} COMPONENT Development)

# relocatable: the prefix is found from where the file lies
file(RELATIVE_PATH KIV_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
set(kiv_pc_files kivreporter)
if(TARGET kivdsgn)
  list(APPEND kiv_pc_files kivreporter-designer)
endif()
foreach(pc ${kiv_pc_files})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT Development)
endforeach()

# the programs: those in apps/, the general form runner and the maker of
# the guides' sample database
foreach(program kiv kivview kivdemo kivdesign kivform kivsample)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Tools)
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  COMPONENT Development
  FILES_MATCHING PATTERN "*.cpp" PATTERN "*.h" PATTERN "*.kfm" PATTERN "*.sql" PATTERN "CMakeLists.txt")

include(${CMAKE_CURRENT_LIST_DIR}/KivDebian.cmake)
