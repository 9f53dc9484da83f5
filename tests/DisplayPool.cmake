# Read by ctest after the test programs' lists (<program>_TESTS). The window
# tests take turns on the one display (the x11 lock), unless a pool of
# displays is in use: scripts/test-env.sh with KIV_DISPLAYS above 1 sets
# KIV_DISPLAY_POOL to the pool's resource file, which ctest must be given as
# --resource-spec-file; then each test takes a display of its own from ctest
# (its display resource) and tests on different displays run side by side.
if("$ENV{KIV_DISPLAY_POOL}" STREQUAL "")
  get_cmake_property(lists VARIABLES)
  list(FILTER lists INCLUDE REGEX "^test_screen[a-z_]*_TESTS$")
  foreach(list IN LISTS lists)
    if(${list})
      set_tests_properties(${${list}} PROPERTIES RESOURCE_LOCK x11)
    endif()
  endforeach()
endif()
