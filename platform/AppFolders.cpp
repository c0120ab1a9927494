/*
 * Builds per-user folder paths from environment variables with fixed fallbacks, every result
 * ending in '/'. Application data comes from LUMORA_HOME, then XDG_DATA_HOME, then the home
 * folder, and DataFolder nests under it. EnsureFolder creates such a path part by part.
 */
#include "platform/AppFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::platform::AppFolders {

namespace {

// An empty folder becomes "/".
std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// XDG variables count only when they hold an absolute path.
const char* AbsoluteEnv(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? value : nullptr;
}

} // namespace

std::string HomeFolder() {
    // HOME wins when set and non-empty; otherwise the password database entry; "/" as a last
    // resort.
    if (const char* home = std::getenv("HOME"); home && *home) return WithSlash(home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return WithSlash(pw->pw_dir);
    return "/";
}

std::string ApplicationFolder() {
    // Unlike the XDG variables, LUMORA_HOME is used even when relative.
    if (const char* home = std::getenv("LUMORA_HOME"); home && *home) return WithSlash(home);
    if (const char* data = AbsoluteEnv("XDG_DATA_HOME")) return WithSlash(data) + "lumora/";
    return HomeFolder() + ".local/share/lumora/";
}

std::string DataFolder() {
    return ApplicationFolder() + "data/";
}

std::string ConfigFolder() {
    if (const char* config = AbsoluteEnv("XDG_CONFIG_HOME")) return WithSlash(config) + "lumora/";
    return HomeFolder() + ".config/lumora/";
}

std::string RuntimeFolder() {
    if (const char* runtime = AbsoluteEnv("XDG_RUNTIME_DIR")) return WithSlash(runtime) + "lumora/";
    // For user id 1000 this gives "/tmp/lumora-1000/".
    return "/tmp/lumora-" + std::to_string(::getuid()) + "/";
}

std::string TempFolder() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return WithSlash(tmp);
    return "/tmp/";
}

// For "/a/b/" the empty part before the first slash is skipped, "/a" is made with 0777 and "/a/b"
// with 0700 when private; the umask still applies.
bool EnsureFolder(const std::string& folder, bool privateFolder) {
    if (folder.empty()) return false;
    std::string path;
    size_t start = 0;
    // Walk the path one part at a time so that every missing parent is made.
    while (start <= folder.size()) {
        size_t slash = folder.find('/', start);
        if (slash == std::string::npos) slash = folder.size();
        path = folder.substr(0, slash);
        start = slash + 1;
        if (path.empty()) continue;
        // The part is last once only slashes follow it.
        bool last = folder.find_first_not_of('/', start) == std::string::npos;
        if (::mkdir(path.c_str(), last && privateFolder ? 0700 : 0777) != 0 && errno != EEXIST)
            return false;
        if (last) break;
    }
    struct stat st {};
    // mkdir reports EEXIST for an existing file too, so the result checks that a directory is
    // there.
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace lumora::platform::AppFolders
