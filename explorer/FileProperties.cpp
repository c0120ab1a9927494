/*
 * Builds the properties text for one path from lstat, stat, readlink and the user and group
 * databases. PropertiesText first reads the entry itself, so a symbolic link is seen as a link. It
 * then follows the link for size, time, permissions and owner, and falls back to the link's own
 * data when the target is missing. Helpers turn the time, the mode bits and the owner ids into
 * text.
 */
#include "explorer/FileProperties.h"

#include "common/ExtensionList.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lumora {

namespace {

std::string TimeText(time_t t) {
    struct tm local {};
    // When the time cannot be converted, the text is empty and the "Modified:" line shows nothing
    // after the label.
    if (!localtime_r(&t, &local)) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string PermissionText(mode_t mode) {
    std::string text = "---------";
    const mode_t bits[] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP,
                           S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    // Position i gets "rwx"[i % 3] when its bit is set. For example, mode 0754 gives "rwxr-xr--",
    // and with the octal part the result is "rwxr-xr-- (0754)".
    for (int i = 0; i < 9; ++i)
        if (mode & bits[i]) text[size_t(i)] = "rwx"[i % 3];
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", unsigned(mode & 07777));
    return text + " (" + octal + ")";
}

std::string OwnerText(uid_t uid, gid_t gid) {
    // One buffer serves both lookups, so the user name is copied into a string before getgrgid_r
    // reuses the buffer. A failed or missing entry shows the numeric id instead.
    std::vector<char> buffer(16384);
    struct passwd pw {
    }, *pwResult = nullptr;
    struct group gr {
    }, *grResult = nullptr;
    std::string user =
        getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &pwResult) == 0 && pwResult
            ? std::string(pw.pw_name)
            : std::to_string(uid);
    std::string group =
        getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &grResult) == 0 && grResult
            ? std::string(gr.gr_name)
            : std::to_string(gid);
    return user + ":" + group;
}

} // namespace

std::string PropertiesText(const std::string& path) {
    std::string clean = path;
    // The size check keeps "/" itself; "/home/x/" becomes "/home/x".
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    struct stat link {};
    if (::lstat(clean.c_str(), &link) != 0)
        return "Cannot read the properties of " + clean + ": " + std::strerror(errno);
    // "/home/x" gives name "x" and folder "/home", "/x" gives folder "/", and "x" gives no folder
    // line. For "/" the name is empty, so the Name line shows the whole path.
    const size_t slash = clean.rfind('/');
    const std::string name = slash == std::string::npos ? clean : clean.substr(slash + 1);
    const std::string folder =
        slash == std::string::npos ? std::string() : (slash == 0 ? "/" : clean.substr(0, slash));
    std::string type;
    struct stat st = link;
    if (S_ISLNK(link.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(clean.c_str(), target.data(), target.size());
        // readlink writes no terminator and returns -1 on failure, so the string is cut to the
        // byte count, or to empty.
        target.resize(n > 0 ? size_t(n) : 0);
        type = "Symbolic link to " + target;
        // stat follows the link. When the target is missing, st goes back to the link's own data
        // for the lines below.
        if (::stat(clean.c_str(), &st) != 0) {
            type += " (missing)";
            st = link;
        }
    } else if (S_ISDIR(st.st_mode)) {
        type = "Folder";
    } else if (S_ISREG(st.st_mode)) {
        const std::string ext = UpperCase(ExtractFileExt(name));
        // When the upper-cased extension has more than one character, its first character is
        // dropped and " file" appended; otherwise the type is plain "File".
        type = ext.size() > 1 ? ext.substr(1) + " file" : "File";
    } else {
        type = "Special file (device, pipe or socket)";
    }
    std::string text = "Name: " + (name.empty() ? clean : name) + "\n";
    if (!folder.empty()) text += "Folder: " + folder + "\n";
    text += "Type: " + type + "\n";
    // Only regular files, judged after following a link, get a size line.
    if (S_ISREG(st.st_mode)) text += "Size: " + std::to_string(st.st_size) + " bytes\n";
    text += "Modified: " + TimeText(st.st_mtime) + "\n";
    text += "Permissions: " + PermissionText(st.st_mode) + "\n";
    text += "Owner: " + OwnerText(st.st_uid, st.st_gid);
    return text;
}

} // namespace lumora
