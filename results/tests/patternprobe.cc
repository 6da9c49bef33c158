// Runs the simulator's own wildcard matcher over a table, so that the
// results tool's matcher can be checked against it. Reads lines
//   <dottedpath><fullstring><casesensitive>\t<pattern>\t<text>
// (flags as 0/1 digits) and prints one line per input:
//   <1 or 0>\t<compiled elements as dump() prints them>
// or "error\t<message>" when the pattern does not compile.
#include <cstdio>
#include <iostream>
#include <string>

#include "envir/cpatternmatcher.h"
#include "sim/cenvir.h"
#include "sim/cexception.h"

int main()
{
    programRunning = true;  // errors are thrown, not reported as start-up failures
    std::string line;
    while (std::getline(std::cin, line)) {
        size_t tab1 = line.find('\t');
        size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
        if (tab1 != 3 || tab2 == std::string::npos) {
            std::cerr << "patternprobe: malformed input line: " << line << "\n";
            return 2;
        }
        std::string pattern = line.substr(tab1 + 1, tab2 - tab1 - 1);
        std::string text = line.substr(tab2 + 1);
        cPatternMatcher m;
        try {
            m.setPattern(pattern.c_str(), line[0] == '1', line[1] == '1', line[2] == '1');
        }
        catch (cRuntimeError &e) {
            std::cout << "error\t" << e.message() << std::endl;
            continue;
        }
        bool result = m.matches(text.c_str());
        std::cout << (result ? "1" : "0") << "\t" << std::flush;
        m.dump();  // printf: flush it before the next iostream output
        fflush(stdout);
        std::cout << std::endl;
    }
    return 0;
}
