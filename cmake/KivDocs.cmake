# The API reference: `cmake --build BUILD --target docs` runs Doxygen over the
# installed (public) headers into BUILD/docs/api/html. A public class without
# a description, and any other warning about the headers, fails the target
# (cmake/KivDocsCheck.cmake); undocumented members are counted.
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  set(KIV_DOXYGEN_INPUT "")
  foreach(layer platform output report designer)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${layer})
      string(APPEND KIV_DOXYGEN_INPUT " ${PROJECT_SOURCE_DIR}/${layer}")
    endif()
  endforeach()
  set(KIV_DOXYGEN_OUT ${PROJECT_BINARY_DIR}/docs/api)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIV_DOXYGEN_OUT}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${KIV_DOXYGEN_OUT}/warnings.log ${KIV_DOXYGEN_OUT}/xml
    COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
    COMMAND ${CMAKE_COMMAND} -DLOG=${KIV_DOXYGEN_OUT}/warnings.log -DXML=${KIV_DOXYGEN_OUT}/xml
            -P ${CMAKE_CURRENT_LIST_DIR}/KivDocsCheck.cmake
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "API reference in ${KIV_DOXYGEN_OUT}/html"
    VERBATIM)
else()
  message(STATUS "Doxygen not found: no docs target (apt-get install doxygen)")
endif()
