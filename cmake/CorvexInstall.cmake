# What `cmake --install` puts under a prefix P, the CMake package and the
# pkg-config file that let models be built outside this tree, and the Debian
# package (`cpack -G DEB`). Installed files are named in this file (but for
# the results tool's, see below), so a part of the project that brings new
# files (the GUI's scripts' data, parallel simulation) adds its few lines here.
#
#   P/bin/corvex                          the program (models are loaded into it with -l)
#   P/bin/corvex-results                  the results tool (rules in results/CMakeLists.txt)
#   P/include/corvex/corvex.h             the one include of a model
#   P/include/corvex/sim/*.h              the kernel's headers (the source tree's structure)
#   P/include/corvex/envir/*.h            the shell's headers that plugins extend
#   P/lib/cmake/Corvex/                   find_package(Corvex): Corvex::corvex, corvex_add_model()
#   P/lib/pkgconfig/corvex.pc             pkg-config --cflags corvex
#   P/share/corvex/                       data the program finds beside itself (envir/installdirs.h):
#                                         icons/ for the GUI, python/ for the results tool
#   P/share/corvex/examples/first-model/  the tutorial's model, to copy and build
#   P/share/doc/corvex/                   README and the first-model tutorial
#
# Nothing installed depends on the multiarch library directory (no libraries:
# the kernel lives in the program), so the directories are fixed.

include(CMakePackageConfigHelpers)

set(CORVEX_INSTALL_BINDIR bin)
set(CORVEX_INSTALL_INCLUDEDIR include/corvex)
set(CORVEX_INSTALL_CMAKEDIR lib/cmake/Corvex)
set(CORVEX_INSTALL_PKGCONFIGDIR lib/pkgconfig)
set(CORVEX_INSTALL_DATADIR share/corvex)
set(CORVEX_INSTALL_DOCDIR share/doc/corvex)

# Debian packages the .deb needs beyond the shared libraries that
# dpkg-shlibdeps finds in the program, and those it recommends.
set(CORVEX_DEB_DEPENDS)
set(CORVEX_DEB_RECOMMENDS "g++" "cmake (>= 3.18)" "pkg-config")

# corvex_install_data(<source dir> <subdir>)
# Installs the files of <source dir> as P/share/corvex/<subdir>, where
# corvexDataDirectory() finds them beside the installed program. In the build
# tree, build/share/corvex/<subdir> links to the sources, so that the program
# run from the build tree finds them the same way.
function(corvex_install_data srcdir subdir)
  get_filename_component(src "${srcdir}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
  install(DIRECTORY "${src}/" DESTINATION ${CORVEX_INSTALL_DATADIR}/${subdir})
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/${CORVEX_INSTALL_DATADIR}")
  file(CREATE_LINK "${src}" "${CMAKE_BINARY_DIR}/${CORVEX_INSTALL_DATADIR}/${subdir}" SYMBOLIC)
endfunction()

# ---- the program
install(TARGETS corvex EXPORT CorvexTargets RUNTIME DESTINATION ${CORVEX_INSTALL_BINDIR})

# ---- headers
# All of the kernel but the coroutine switch, which is internal and needs
# Boost's headers; the shell's headers that a plugin needs to add a user
# interface, result manager or configuration class.
file(GLOB corvex_sim_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.h)
list(FILTER corvex_sim_headers EXCLUDE REGEX "/ccoroutine\\.h$")
install(FILES ${corvex_sim_headers} ${CORVEX_GENERATED_DIR}/sim/corvexversion.h
        DESTINATION ${CORVEX_INSTALL_INCLUDEDIR}/sim)
install(FILES
          ${CMAKE_SOURCE_DIR}/envir/appreg.h
          ${CMAKE_SOURCE_DIR}/envir/arglist.h
          ${CMAKE_SOURCE_DIR}/envir/cinifile.h
          ${CMAKE_SOURCE_DIR}/envir/corvexapp.h
          ${CMAKE_SOURCE_DIR}/envir/cpatternmatcher.h
          ${CMAKE_SOURCE_DIR}/envir/eventfingerprint.h
          ${CMAKE_SOURCE_DIR}/envir/installdirs.h
          ${CMAKE_SOURCE_DIR}/envir/resultmanagers.h
        DESTINATION ${CORVEX_INSTALL_INCLUDEDIR}/envir)
install(FILES ${CORVEX_GENERATED_DIR}/corvex.h DESTINATION ${CORVEX_INSTALL_INCLUDEDIR})

# ---- CMake package and pkg-config file (both relocatable: they find the
# prefix from their own place)
set(corvex_pkgdir ${CMAKE_BINARY_DIR}/package)
install(EXPORT CorvexTargets NAMESPACE Corvex:: DESTINATION ${CORVEX_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/CorvexConfig.cmake.in ${corvex_pkgdir}/CorvexConfig.cmake
                              INSTALL_DESTINATION ${CORVEX_INSTALL_CMAKEDIR}
                              PATH_VARS CORVEX_INSTALL_INCLUDEDIR CORVEX_INSTALL_DATADIR)
write_basic_package_version_file(${corvex_pkgdir}/CorvexConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${corvex_pkgdir}/CorvexConfig.cmake ${corvex_pkgdir}/CorvexConfigVersion.cmake
              ${CMAKE_SOURCE_DIR}/cmake/CorvexModel.cmake
        DESTINATION ${CORVEX_INSTALL_CMAKEDIR})
configure_file(${CMAKE_SOURCE_DIR}/cmake/corvex.pc.in ${corvex_pkgdir}/corvex.pc @ONLY)
install(FILES ${corvex_pkgdir}/corvex.pc DESTINATION ${CORVEX_INSTALL_PKGCONFIGDIR})

# ---- documentation and the out-of-tree example (not under share/doc, which
# slim Debian images leave out when they install a package)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/first-model.md
              ${CMAKE_SOURCE_DIR}/docs/first-model-roundtrip.png
        DESTINATION ${CORVEX_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/first-model DESTINATION ${CORVEX_INSTALL_DATADIR}/examples
        PATTERN "build*" EXCLUDE PATTERN "*.so" EXCLUDE PATTERN "*.vec" EXCLUDE PATTERN "*.sca" EXCLUDE)

# ---- the GUI's images: P/share/corvex/icons, returned by corvexIconDirectory()
if(CORVEX_BUILD_GUI AND EXISTS ${CMAKE_SOURCE_DIR}/rovuv/icons)
  corvex_install_data(${CMAKE_SOURCE_DIR}/rovuv/icons icons)
endif()

# ---- the results tool: results/CMakeLists.txt installs the command
# corvex-results into P/bin and the package corvex_results into
# P/share/corvex/python (the command's path to it is configured there).
# Debian's Python with pandas and matplotlib runs it.
if(EXISTS ${CMAKE_SOURCE_DIR}/results/corvex-results)
  list(APPEND CORVEX_DEB_DEPENDS "python3" "python3-pandas" "python3-matplotlib")
endif()

# ---- parallel simulation: the MPI libraries the program links come into
# Depends through dpkg-shlibdeps; mpirun is a recommendation:
#   list(APPEND CORVEX_DEB_RECOMMENDS "openmpi-bin")

# ---- the Debian package: corvex_<version>_<arch>.deb, programs stripped,
# Depends on the runtime libraries the program links (from dpkg-shlibdeps)
set(CPACK_PACKAGE_NAME corvex)
set(CPACK_PACKAGE_VENDOR "The Corvex developers")
set(CPACK_PACKAGE_CONTACT "The Corvex developers <corvex@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "discrete-event simulator for computer networks")
# Debian wants the long description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Corvex simulates networks of modules that exchange messages over gates\n\
and channels, configured by ini files and NED network descriptions, and\n\
records output vectors and scalars. It runs in a console (Vudodu) or in a\n\
Tcl/Tk GUI (Rovuv). Models are C++ plugins, built against the headers, CMake\n\
package and pkg-config file of this package and loaded with corvex -l.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
list(JOIN CORVEX_DEB_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN CORVEX_DEB_RECOMMENDS ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
include(CPack)
