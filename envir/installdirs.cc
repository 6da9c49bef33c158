/*
 * Locates the installed data by starting from the path of the running executable; each step
 * returns an empty string when it finds nothing, and the next one passes that on.
 */
#include "envir/installdirs.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

static bool isDirectory(const fs::path &p)
{
    // With an error_code a missing or unreadable path counts as false instead of throwing.
    std::error_code ec;
    return fs::is_directory(p, ec);
}

static std::string canonicalOrEmpty(const fs::path &p)
{
    std::error_code ec;
    fs::path c = fs::canonical(p, ec);
    return ec ? std::string() : c.string();
}

std::string programFileName()
{
    // Linux names the executable here, with every symbolic link resolved.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string dataDirectoryFor(const std::string &programfile)
{
    if (programfile.empty())
        return "";
    fs::path dir = fs::path(programfile).parent_path();
    // For /opt/cx/bin/corvex this tries /opt/cx/bin/../share/corvex, returned as
    // /opt/cx/share/corvex, and then /opt/cx/bin/share/corvex.
    for (const fs::path &candidate : {dir / ".." / "share" / "corvex", dir / "share" / "corvex"})
        if (isDirectory(candidate))
            return canonicalOrEmpty(candidate);
    return "";
}

std::string corvexDataDirectory()
{
    return dataDirectoryFor(programFileName());
}

std::string corvexIconDirectory()
{
    std::string data = corvexDataDirectory();
    if (data.empty())
        return "";
    fs::path icons = fs::path(data) / "icons";
    return isDirectory(icons) ? icons.string() : std::string();
}
