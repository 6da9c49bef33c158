/*
 * Turns a run report into line-based text and back, so that it can pass between processes as a
 * string. encode() writes a magic line, "key value" lines and a closing "end"; decode() accepts a
 * text only when the magic comes first, a status is present and "end" is reached. File names are
 * escaped on the way out and unescaped on the way in, because a raw newline would split a line in
 * two. The process identity for file names is gathered here too.
 */
#include "vudodu/runreport.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

const char *const MAGIC = "corvex-run-report 1";

// The backslash is doubled as well as the newline: otherwise a name holding a backslash followed
// by "n" would come back with a newline in it.
std::string escape(const std::string &s)
{
    std::string r;
    for (char c : s) {
        if (c == '\\')
            r += "\\\\";
        else if (c == '\n')
            r += "\\n";
        else
            r += c;
    }
    return r;
}

bool unescape(const std::string &s, std::string &r)
{
    r.clear();
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '\\') {
            r += s[i];
            continue;
        }
        // Steps on to the character after the backslash; a text that ends in a lone backslash has
        // none and is refused.
        if (++i == s.size())
            return false;
        if (s[i] == '\\')
            r += '\\';
        else if (s[i] == 'n')
            r += '\n';
        else
            return false;
    }
    return true;
}

const char *statusWord(RunReport::Status s)
{
    switch (s) {
        case RunReport::ENDED_OK: return "ok";
        case RunReport::ENDED_WITH_ERROR: return "error";
        case RunReport::INTERRUPTED: return "interrupted";
        // LOST is written as a word that decode() refuses, so a decoded report has one of the
        // three other endings.
        default: return "lost";
    }
}

}  // namespace

std::string RunReport::encode() const
{
    std::ostringstream os;
    os << MAGIC << "\n";
    os << "status " << statusWord(status) << "\n";
    os << "vectorids " << vectorIdBase << " " << vectorIdCount << "\n";
    if (hasScalarFile)
        os << "scalarfile " << escape(scalarFile) << "\n";
    if (hasVectorFile)
        os << "vectorfile " << escape(vectorFile) << "\n";
    if (hasSnapshotFile)
        os << "snapshotfile " << escape(snapshotFile) << "\n";
    os << "end\n";
    return os.str();
}

bool RunReport::decode(const std::string &text, RunReport &report)
{
    // Filled in apart from the caller's report, which stays untouched unless "end" is reached.
    RunReport r;
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != MAGIC)
        return false;
    bool status = false;
    while (std::getline(in, line)) {
        // Only the first space separates, so "scalarfile my run.sca" keeps "my run.sca" whole.
        size_t sp = line.find(' ');
        std::string key = line.substr(0, sp);
        std::string value = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "end") {
            if (!status)
                return false;
            report = r;
            return true;
        }
        if (key == "status") {
            status = true;
            if (value == "ok")
                r.status = ENDED_OK;
            else if (value == "error")
                r.status = ENDED_WITH_ERROR;
            else if (value == "interrupted")
                r.status = INTERRUPTED;
            else
                return false;
        }
        else if (key == "vectorids") {
            std::istringstream v(value);
            if (!(v >> r.vectorIdBase >> r.vectorIdCount))
                return false;
        }
        else if (key == "scalarfile") {
            if (!unescape(value, r.scalarFile))
                return false;
            r.hasScalarFile = true;
        }
        else if (key == "vectorfile") {
            if (!unescape(value, r.vectorFile))
                return false;
            r.hasVectorFile = true;
        }
        else if (key == "snapshotfile") {
            if (!unescape(value, r.snapshotFile))
                return false;
            r.hasSnapshotFile = true;
        }
        else {
            return false;
        }
    }
    return false;  // cut short
}

FileNameIdentity FileNameIdentity::ofThisProcess()
{
    FileNameIdentity id;
    const char *host = getenv("HOST");
    if (!host)
        host = getenv("HOSTNAME");
    if (!host)
        host = getenv("COMPUTERNAME");
    // A variable that is set but empty still counts as a host.
    id.hasHost = host != nullptr;
    id.host = host ? host : "";
    id.pid = (long)getpid();
    return id;
}
