# Debian packages of the three install components (cpack -G DEB):
#   libkivreporter0     the shared libraries (Runtime)
#   libkivreporter-dev  headers, CMake package, pkg-config files, docs (Development)
#   kivreporter-tools   kiv, kivview, kivdesign, kivform, kivsample, kivdemo (Tools)
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for the multiarch library folder.
set(KIV_DEB_RUNTIME libkivreporter${PROJECT_VERSION_MAJOR})
set(KIV_DEB_DEV libkivreporter-dev)
set(KIV_DEB_TOOLS kivreporter-tools)
set(KIV_DEB_MAINTAINER "The KivReporter developers <kivreporter@example.org>")

# each package's copyright file (the licence in Debian's format) and changelog
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kiv_license)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) [^\n]*\n\n" "" kiv_license "${kiv_license}")
string(REGEX REPLACE "\n$" "" kiv_license "${kiv_license}")
string(REGEX REPLACE "\n\n" "\n.\n" kiv_license "${kiv_license}")
string(REGEX REPLACE "\n" "\n " kiv_license "${kiv_license}")
set(kiv_debian ${PROJECT_BINARY_DIR}/debian)
file(WRITE ${kiv_debian}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: KivReporter

Files: *
Copyright: 2026 The KivReporter developers
License: Expat

License: Expat
 ${kiv_license}
")
string(TIMESTAMP kiv_deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component Runtime Development Tools)
  string(TOUPPER ${component} upper)
  if(component STREQUAL Runtime)
    set(pkg ${KIV_DEB_RUNTIME})
  elseif(component STREQUAL Development)
    set(pkg ${KIV_DEB_DEV})
  else()
    set(pkg ${KIV_DEB_TOOLS})
  endif()
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${pkg})
  file(WRITE ${kiv_debian}/${pkg}/changelog.Debian
"${pkg} (${PROJECT_VERSION}-1) unstable; urgency=medium

  * Release ${PROJECT_VERSION}.

 -- ${KIV_DEB_MAINTAINER}  ${kiv_deb_date}
")
  execute_process(COMMAND gzip -9nf ${kiv_debian}/${pkg}/changelog.Debian)
  install(FILES ${kiv_debian}/copyright ${kiv_debian}/${pkg}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${pkg} COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME kivreporter)
set(CPACK_PACKAGE_VENDOR "KivReporter")
set(CPACK_PACKAGE_CONTACT "${KIV_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS Runtime)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# each package its own description under the project's synopsis
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "KivReporter makes banded reports (page headers, groups, detail lines,
totals) from C++ applications and prints them, saves them as page files,
shows them in a viewer or writes them as RTF. This package holds the core
library (report and output engines, platform layer) and the designer
library.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "KivReporter makes banded reports from C++ applications. This package holds
the headers, the CMake package (find_package(KivReporter)), the pkg-config
files kivreporter and kivreporter-designer, and the documentation.")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "KivReporter makes banded reports from C++ applications. This package holds
its programs: kiv renders and prints page files, kivview shows them,
kivdesign edits report forms, kivform runs them and kivsample makes the
sample database of the guides.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# the dynamic linker's cache is refreshed through dpkg's ldconfig trigger
file(WRITE ${kiv_debian}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${kiv_debian}/triggers)
# the fonts the library measures and draws text with
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "fonts-liberation2, fonts-dejavu-core")
# the Qt SQL drivers a TQtSqlDataSet opens: SQLite for the usual files, the
# servers' drivers for those who report from them
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "libqt6sql6-psql, libqt6sql6-mysql, libqt6sql6-odbc")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qt6-base-dev, qt6-svg-dev")
include(CPack)
