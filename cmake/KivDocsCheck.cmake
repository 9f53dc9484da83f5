# Reads Doxygen's warnings (-DLOG=FILE) after the docs target's run: fails on
# a public class, struct, union, function, enumeration or type name without a
# description and on every other warning (a bad command, a broken reference);
# undocumented data members are only counted.
file(STRINGS "${LOG}" lines REGEX "warning:")
set(errors "")
set(members 0)
foreach(line IN LISTS lines)
  if(line MATCHES "warning: Member .* \\(variable\\) of .* is not documented")
    math(EXPR members "${members} + 1")
  else()
    string(APPEND errors "${line}\n")
  endif()
endforeach()
if(members GREATER 0)
  message(STATUS "API reference: ${members} undocumented data members")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "API reference: Doxygen warnings about the public headers:\n${errors}")
endif()
