# Reads Doxygen's warnings (-DLOG=FILE) and its XML (-DXML=FOLDER) after the
# docs target's run: fails on a public class, struct, union, function,
# enumeration or type name without a description and on every other warning
# (a bad command, a broken reference); undocumented data members are only
# counted.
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
# Doxygen keeps quiet about a class whose only members are private (an
# exception class that takes its base's constructors): its XML tells every
# public class, struct and union, with or without a description.
if(DEFINED XML)
  file(STRINGS "${XML}/index.xml" compounds REGEX "<compound refid=\"[^\"]+\" kind=\"(class|struct|union)\"")
  foreach(compound IN LISTS compounds)
    string(REGEX MATCH "refid=\"([^\"]+)\"" _ "${compound}")
    set(refid "${CMAKE_MATCH_1}")
    string(REGEX MATCH "<name>([^<]*)</name>" _ "${compound}")
    set(name "${CMAKE_MATCH_1}")
    file(READ "${XML}/${refid}.xml" text)
    # a class nested in the private part of another is none of the API
    string(REGEX MATCH "<compounddef [^>]*prot=\"([a-z]*)\"" _ "${text}")
    if(NOT CMAKE_MATCH_1 STREQUAL "public")
      continue()
    endif()
    # the compound's own description follows its members' sections
    string(FIND "${text}" "</sectiondef>" last REVERSE)
    if(last GREATER -1)
      string(SUBSTRING "${text}" ${last} -1 text)
    endif()
    string(REGEX MATCH "<briefdescription>(.*)</detaileddescription>" description "${text}")
    string(REGEX REPLACE "<[^>]*>" "" description "${CMAKE_MATCH_1}")
    string(STRIP "${description}" description)
    if(description STREQUAL "")
      string(REGEX MATCH "<location file=\"([^\"]*)\" line=\"([0-9]*)\"" _ "${text}")
      string(APPEND errors "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}: warning: Compound ${name} has no description.\n")
    endif()
  endforeach()
endif()
if(members GREATER 0)
  message(STATUS "API reference: ${members} undocumented data members")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "API reference: Doxygen warnings about the public headers:\n${errors}")
endif()
