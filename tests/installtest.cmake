# The installed Corvex as a model author meets it, called by CTest as
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DWORK=<scratch dir> -DVERSION=<x.y.z>
#         -DCXX=<compiler> -DGENERATOR=<cmake generator> -DCPACK=<cpack> -DCASE=<case> -P installtest.cmake
# CASE prefix:    `cmake --install` into WORK/prefix; the expected files are there, the
#                 tutorial's code is the installed example's, and every installed header
#                 compiles with the installed include directory alone.
# CASE cmake:     the first model, copied from where it is installed, configured with
#                 find_package(Corvex) against that prefix alone, built, run, results checked
#                 and listed with the installed results tool.
# CASE pkgconfig: the same model built with its Makefile through corvex.pc, run, checked.
# CASE deb:       `cpack -G DEB`; the package's fields and contents listed and checked; the
#                 package unpacked into a scratch directory (not installed: that would change
#                 the machine), the model built with a g++ command line against it, run
#                 with the unpacked program, its results plotted with the unpacked tool.
# The prefix case is the fixture of the cmake and pkgconfig cases.

cmake_minimum_required(VERSION 3.18)

set(prefix ${WORK}/prefix)

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

# Runs a command; fails with its output unless it exits with 0. OUT receives standard output.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL 0)
    string(JOIN " " cmd ${ARGN})
    fail("command failed (${rc}): ${cmd}\n${o}\n${e}")
  endif()
  set(${out} "${o}" PARENT_SCOPE)
endfunction()

# Runs the first model with the given program in dir and checks what it wrote: both nodes'
# packet counts as scalars, one round-trip time per packet that came back (the first
# packet bob gets had not been sent by him), and no round trip shorter than the two
# 100 ms links.
function(run_and_check_model program dir)
  file(REMOVE ${dir}/corvex.vec ${dir}/corvex.sca)
  execute_process(COMMAND ${program} -u Vudodu ${ARGN} WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "Corvex ${VERSION} " OR NOT out MATCHES "Simulation time limit reached")
    fail("${program} ${ARGN} in ${dir} failed (exit ${rc}):\n${out}\n${err}")
  endif()
  file(READ ${dir}/corvex.sca sca)
  foreach(node alice bob)
    if(NOT sca MATCHES "scalar \"pingpong\\.${node}\" \t\"packets received\" \t([1-9][0-9]*)\n")
      fail("no packet count of ${node} in ${dir}/corvex.sca:\n${sca}")
    endif()
    set(received_${node} ${CMAKE_MATCH_1})
  endforeach()
  file(STRINGS ${dir}/corvex.vec vec)
  set(declared 0)
  set(records 0)
  foreach(line IN LISTS vec)
    if(line MATCHES "^vector [01]  \"pingpong\\.(alice|bob)\"  \"round trip time\"  1$")
      math(EXPR declared "${declared} + 1")
    elseif(line MATCHES "^[01]\t[0-9.e+-]+\t([0-9.e+-]+)$")
      math(EXPR records "${records} + 1")
      if(CMAKE_MATCH_1 LESS 0.2)
        fail("round trip shorter than the links' delays in ${dir}/corvex.vec: ${line}")
      endif()
    else()
      fail("unexpected line in ${dir}/corvex.vec: ${line}")
    endif()
  endforeach()
  math(EXPR expected "${received_alice} + ${received_bob} - 1")
  if(NOT declared EQUAL 2 OR NOT records EQUAL expected)
    fail("${dir}/corvex.vec: ${declared} vectors, ${records} values; expected 2 vectors and ${expected} values")
  endif()
  message(STATUS "model ran in ${dir}: ${received_alice} + ${received_bob} packets, ${records} round trips")
endfunction()

# A fresh copy of the first model as installed under root.
function(copy_example root dest)
  file(REMOVE_RECURSE ${dest})
  if(NOT EXISTS ${root}/share/corvex/examples/first-model/node.cc)
    fail("the first model is not installed under ${root}/share/corvex/examples")
  endif()
  file(COPY ${root}/share/corvex/examples/first-model/ DESTINATION ${dest})
endfunction()

set(example_file_ned pingpong.ned)
set(example_file_cpp node.cc)
set(example_file_cmake CMakeLists.txt)
set(example_file_ini corvex.ini)

if(CASE STREQUAL "prefix")
  file(REMOVE_RECURSE ${prefix})
  run(out ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
  foreach(f bin/corvex include/corvex/corvex.h include/corvex/sim/corvex.h include/corvex/sim/corvexversion.h
            include/corvex/sim/csimplemodule.h include/corvex/envir/corvexapp.h
            lib/cmake/Corvex/CorvexConfig.cmake lib/cmake/Corvex/CorvexConfigVersion.cmake
            lib/cmake/Corvex/CorvexModel.cmake lib/cmake/Corvex/CorvexTargets.cmake lib/pkgconfig/corvex.pc
            share/doc/corvex/README.md share/doc/corvex/first-model.md
            share/corvex/examples/first-model/CMakeLists.txt)
    if(NOT EXISTS ${prefix}/${f})
      fail("${f} is not installed")
    endif()
  endforeach()
  if(EXISTS ${prefix}/include/corvex/sim/ccoroutine.h)
    fail("the internal coroutine header is installed")
  endif()
  # Data the build tree stages beside its program is installed beside the installed one.
  file(GLOB staged RELATIVE ${BUILD}/share/corvex ${BUILD}/share/corvex/*)
  foreach(d IN LISTS staged)
    if(NOT IS_DIRECTORY ${prefix}/share/corvex/${d})
      fail("share/corvex/${d} is staged in the build tree but not installed")
    endif()
  endforeach()
  file(READ ${prefix}/include/corvex/sim/corvexversion.h v)
  if(NOT v MATCHES "#define CORVEX_VERSION_STRING \"${VERSION}\"")
    fail("corvexversion.h does not say ${VERSION}:\n${v}")
  endif()

  # The tutorial shows the example's files: every line of its code blocks is in the file.
  file(READ ${prefix}/share/doc/corvex/first-model.md tutorial)
  # lines as a list: no semicolons or brackets of their own, which lists would take for syntax
  string(REPLACE ";" "<semicolon>" tutorial "${tutorial}")
  string(REPLACE "[" "<open>" tutorial "${tutorial}")
  string(REPLACE "]" "<close>" tutorial "${tutorial}")
  string(REPLACE "\n" ";" tutorial "${tutorial}")
  set(lang "")
  foreach(line IN LISTS tutorial)
    if(line MATCHES "^```(ned|cpp|cmake|ini)$")
      set(lang ${CMAKE_MATCH_1})
      set(file ${prefix}/share/corvex/examples/first-model/${example_file_${lang}})
      file(READ ${file} text)
      string(REPLACE ";" "<semicolon>" text "${text}")
      string(REPLACE "[" "<open>" text "${text}")
      string(REPLACE "]" "<close>" text "${text}")
    elseif(line MATCHES "^```")
      set(lang "")
    elseif(lang AND NOT line STREQUAL "")
      string(FIND "${text}" "${line}\n" at)
      if(at EQUAL -1)
        string(REPLACE "<semicolon>" ";" line "${line}")
        string(REPLACE "<open>" "[" line "${line}")
        string(REPLACE "<close>" "]" line "${line}")
        fail("first-model.md shows a line that ${file} does not have: ${line}")
      endif()
    endif()
  endforeach()

  # Every installed header, included with the installed include directory only.
  file(GLOB_RECURSE headers RELATIVE ${prefix}/include/corvex ${prefix}/include/corvex/*.h)
  set(tu "")
  foreach(h IN LISTS headers)
    string(APPEND tu "#include \"${h}\"\n")
  endforeach()
  file(WRITE ${WORK}/allheaders.cc "${tu}int main() { return 0; }\n")
  run(out ${CXX} -std=c++17 -Wall -Werror -fsyntax-only -I${prefix}/include/corvex ${WORK}/allheaders.cc)
  list(LENGTH headers n)
  message(STATUS "installed into ${prefix}; ${n} headers compile from there alone")

elseif(CASE STREQUAL "cmake")
  set(src ${WORK}/cmake-src)
  set(bld ${WORK}/cmake-build)
  copy_example(${prefix} ${src})
  file(REMOVE_RECURSE ${bld})
  # The prefix is the only place to look: no package registry, and the
  # package found must be the one installed there.
  run(out ${CMAKE_COMMAND} -S ${src} -B ${bld} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
          -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
          -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
          "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror")
  file(STRINGS ${bld}/CMakeCache.txt dir REGEX "^Corvex_DIR:")
  if(NOT dir STREQUAL "Corvex_DIR:PATH=${prefix}/lib/cmake/Corvex")
    fail("found the wrong Corvex package: ${dir}")
  endif()
  run(out ${CMAKE_COMMAND} --build ${bld})
  file(READ ${bld}/compile_commands.json rules)
  foreach(tree ${SOURCE}/sim ${SOURCE}/envir ${BUILD}/generated)
    string(FIND "${rules}" "${tree}" at)
    if(NOT at EQUAL -1)
      fail("the model's build refers to ${tree}, not to the installed headers")
    endif()
  endforeach()
  if(NOT EXISTS ${bld}/pingpong.so)
    fail("corvex_add_model(pingpong ...) did not make ${bld}/pingpong.so")
  endif()
  run_and_check_model(${prefix}/bin/corvex ${bld} -l pingpong -f ../cmake-src/corvex.ini)
  if(EXISTS ${prefix}/bin/corvex-results)
    run(out ${prefix}/bin/corvex-results list ${bld}/corvex.vec ${bld}/corvex.sca)
    if(NOT out MATCHES "2 vectors of 2 modules" OR NOT out MATCHES "pingpong.bob +packets received")
      fail("the installed corvex-results lists:\n${out}")
    endif()
  endif()

elseif(CASE STREQUAL "pkgconfig")
  set(src ${WORK}/make-src)
  copy_example(${prefix} ${src})
  set(env ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig)
  run(pcdir ${env} pkg-config --variable=pcfiledir corvex)
  run(modversion ${env} pkg-config --modversion corvex)
  run(program ${env} pkg-config --variable=corvex corvex)
  string(STRIP "${pcdir}" pcdir)
  string(STRIP "${modversion}" modversion)
  string(STRIP "${program}" program)
  if(NOT pcdir STREQUAL "${prefix}/lib/pkgconfig" OR NOT modversion STREQUAL VERSION OR NOT EXISTS ${program})
    fail("pkg-config found ${pcdir}, version ${modversion}, program ${program}")
  endif()
  run(out ${env} make -C ${src} "CXX=${CXX}" "CXXFLAGS=-O1 -Wall -Wextra -Werror")
  run_and_check_model(${program} ${src} -l pingpong)

elseif(CASE STREQUAL "deb")
  set(debdir ${WORK}/deb)
  file(REMOVE_RECURSE ${debdir})
  run(arch dpkg --print-architecture)
  string(STRIP "${arch}" arch)
  run(out ${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${debdir})
  set(deb ${debdir}/corvex_${VERSION}_${arch}.deb)
  if(NOT EXISTS ${deb})
    fail("cpack made no ${deb}:\n${out}")
  endif()
  run(listing dpkg-deb -c ${deb})
  message(STATUS "contents of ${deb}:\n${listing}")
  foreach(f ./usr/bin/corvex ./usr/include/corvex/corvex.h ./usr/lib/cmake/Corvex/CorvexConfig.cmake
            ./usr/lib/pkgconfig/corvex.pc ./usr/share/doc/corvex/first-model.md
            ./usr/share/corvex/examples/first-model/node.cc)
    string(FIND "${listing}" " ${f}\n" at)
    if(at EQUAL -1)
      fail("${f} is not in ${deb}")
    endif()
  endforeach()
  run(fields dpkg-deb -f ${deb} Package Version Architecture Depends)
  message(STATUS "${fields}")
  foreach(field "Package: corvex" "Version: ${VERSION}" "Architecture: ${arch}")
    string(FIND "${fields}" "${field}\n" at)
    if(at EQUAL -1)
      fail("${deb} lacks the field ${field}:\n${fields}")
    endif()
  endforeach()
  # The program's runtime libraries (found by dpkg-shlibdeps) and the results tool's Python.
  # Without the version conditions every package reads " name," in the list.
  string(REGEX MATCH "\nDepends: [^\n]*" depends "${fields}")
  string(REGEX REPLACE " \\([^)]*\\)" "" depends "${depends},")
  set(needed libc6 libstdc++6 libxml2)
  string(FIND "${listing}" " ./usr/bin/corvex-results\n" at)
  if(NOT at EQUAL -1)
    list(APPEND needed python3-pandas python3-matplotlib)
  endif()
  foreach(lib IN LISTS needed)
    string(FIND "${depends}" " ${lib}," at)
    if(at EQUAL -1)
      fail("${deb} does not depend on ${lib}:\n${fields}")
    endif()
  endforeach()

  set(root ${debdir}/root)
  run(out dpkg-deb -x ${deb} ${root})
  set(src ${debdir}/model)
  copy_example(${root}/usr ${src})
  run(cflags ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${root}/usr/lib/pkgconfig pkg-config --cflags corvex)
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  run(out ${CXX} ${cflags} -Wall -Wextra -Werror -fPIC -shared -o ${src}/pingpong.so ${src}/node.cc)
  run_and_check_model(${root}/usr/bin/corvex ${src} -l pingpong)
  if(EXISTS ${root}/usr/bin/corvex-results)
    run(out ${CMAKE_COMMAND} -E env MPLBACKEND=Agg MPLCONFIGDIR=${debdir}/mplconfig
            ${root}/usr/bin/corvex-results plot ${src}/corvex.vec --vector "round trip time" --hist -o ${src}/rtt.png)
    file(SIZE ${src}/rtt.png size)
    if(size LESS 1000)
      fail("corvex-results from the package wrote no plot:\n${out}")
    endif()
  endif()

else()
  fail("unknown CASE ${CASE}")
endif()
