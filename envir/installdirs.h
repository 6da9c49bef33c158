// Where the program finds the files installed with it. A Corvex installed
// under a prefix P runs as P/bin/corvex and keeps its data in P/share/corvex:
// icons/ (the GUI's images) and python/ (the results tool's package). The
// directory is found from the program's own file, not from a path fixed at
// build time, so that an installed tree still works after it was moved or
// unpacked elsewhere (a .deb extracted into a scratch directory, say).
#ifndef CORVEX_ENVIR_INSTALLDIRS_H
#define CORVEX_ENVIR_INSTALLDIRS_H

#include <string>

// The absolute, symlink-free file name of the running program; empty when
// the system does not tell (no /proc).
std::string programFileName();

// The data directory that belongs to a program file: <dir>/../share/corvex
// when it exists (an installed program in <prefix>/bin), else
// <dir>/share/corvex (a build tree that stages its data beside the program),
// else empty. The result is canonical, without "..".
std::string dataDirectoryFor(const std::string &programfile);

// dataDirectoryFor(programFileName()).
std::string corvexDataDirectory();

// The installation's icon directory, corvexDataDirectory() + "/icons" when
// that exists, else empty: the one the GUI's bitmap path ends with.
std::string corvexIconDirectory();

#endif
