# Builds the environment scripts into the program, called at build time as
#   cmake -DOUTPUT=<file.cc> -DSCRIPTS=<a.tcl|b.tcl|...> -DICONS=<x.png|...> -P embedscripts.cmake
# The scripts are joined into one text block (each toolbar or object icon
# added as a Tcl variable holding its PNG bytes in hex), stored as the
# bitwise complements of its bytes: the program restores it in place at
# start-up.

string(REPLACE "|" ";" scripts "${SCRIPTS}")
string(REPLACE "|" ";" icons "${ICONS}")

set(block "")
foreach(script IN LISTS scripts)
  get_filename_component(name ${script} NAME)
  file(READ ${script} text)
  string(APPEND block "#==== ${name}\n${text}\n")
endforeach()

string(APPEND block "#==== icons\n")
foreach(icon IN LISTS icons)
  get_filename_component(name ${icon} NAME_WE)
  file(READ ${icon} hex HEX)
  string(APPEND block "set ::cvx_icondata(${name}) {${hex}}\n")
endforeach()

# the block as a file, so that it can be read back byte by byte as hex
set(plain ${OUTPUT}.tcl)
file(WRITE ${plain} "${block}")
file(READ ${plain} hex HEX)
file(SIZE ${plain} size)

# complement every hex digit (0<->f, 1<->e, ...) through placeholders
set(from 0 1 2 3 4 5 6 7 8 9 a b c d e f)
set(marks G H I J K L M N O P Q R S T U V)
set(to f e d c b a 9 8 7 6 5 4 3 2 1 0)
foreach(i RANGE 15)
  list(GET from ${i} f)
  list(GET marks ${i} m)
  string(REPLACE "${f}" "${m}" hex "${hex}")
endforeach()
foreach(i RANGE 15)
  list(GET marks ${i} m)
  list(GET to ${i} t)
  string(REPLACE "${m}" "${t}" hex "${hex}")
endforeach()

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n" bytes "${bytes}")

file(WRITE ${OUTPUT}.tmp
"// Generated from rovuv/scripts by embedscripts.cmake: do not edit.
// The environment scripts, each byte complemented, and a terminating zero.
unsigned char rovuv_script_block[] = {
${bytes}0xff};
extern const unsigned long rovuv_script_block_size = ${size}UL;
")
# rewriting an unchanged file would rebuild it for nothing
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
