/*
 * Locates the help pages on disk, hands one to the browser, and builds the About text. ShowHelp
 * takes candidate folders and asks FindHelpFolder for the first one that holds the contents page.
 * It resolves the context through HelpTopicOf, falling back to the contents page when the topic's
 * file is absent, and opens the page as a file URL. Each failure ends in a message through the
 * prompts and a false result.
 */
#include "viewer/Help.h"

#include "viewer/ViewerDocument.h"

#include <cstdio> // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <zlib.h>

namespace lumora {

namespace {

// A path naming a folder, a device or nothing counts as absent, so a folder named like a page
// cannot pass for one.
bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only a non-empty name without a trailing slash gets one, so "" stays "" instead of turning into
// the root "/".
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// file:// address of an absolute path, with the bytes a URL cannot carry escaped.
std::string FileUrl(const std::string& path) {
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            url += char(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

} // namespace

const std::vector<HelpTopic>& HelpTopics() {
    // Built on the first call and kept for the run. The contents page must stay first, because
    // HelpTopicOf, FindHelpFolder and ShowHelp all fall back to front().
    static const std::vector<HelpTopic> topics = {
        {0, "index.html", "&Contents"},
        {110, "multiple-files.html", "Choosing several &files"},
        {115, "jpeg-compressor.html", "&JPEG compressor"},
        {400, "filters.html", "Fi&lters and corrections"},
        {450, "histogram.html", "&Histogram"},
        {650, "batch-editor.html", "&Batch editor"},
    };
    return topics;
}

// A linear scan; a context missing from the table yields the contents topic rather than a failure.
const HelpTopic& HelpTopicOf(int context) {
    for (const HelpTopic& topic : HelpTopics())
        if (topic.context == context) return topic;
    return HelpTopics().front();
}

std::vector<std::string> HelpFolderCandidates(const std::string& programFolder,
                                              const std::string& sourceFolder) {
    std::vector<std::string> out;
    if (!programFolder.empty()) {
        // For programFolder "/usr/bin" this gives "/usr/bin/help/" and then
        // "/usr/bin/../share/lumora/help/"; an empty folder adds neither.
        out.push_back(WithSlash(programFolder) + "help/");
        out.push_back(WithSlash(programFolder) + "../share/lumora/help/");
    }
    if (!sourceFolder.empty()) out.push_back(WithSlash(sourceFolder) + "docs/help/");
    return out;
}

std::vector<std::string> DefaultHelpFolders(const std::string& programFolder) {
#ifdef LUMORA_SOURCE_DIR
    return HelpFolderCandidates(programFolder, LUMORA_SOURCE_DIR);
#else
    return HelpFolderCandidates(programFolder, {});
#endif
}

std::string FindHelpFolder(const std::vector<std::string>& candidates) {
    // Only the contents page is tested, so a folder holding just some topic pages is passed over.
    for (const std::string& folder : candidates)
        if (IsFile(WithSlash(folder) + HelpTopics().front().page)) return WithSlash(folder);
    return {};
}

bool ShowHelp(int context, const std::vector<std::string>& candidates,
              platform::DocumentOpener& opener, platform::Prompts& prompts) {
    const std::string folder = FindHelpFolder(candidates);
    if (folder.empty()) {
        // The message names the first and likeliest candidate, or plain "help/" when there are no
        // candidates.
        const std::string expected =
            candidates.empty() ? std::string("help/") : WithSlash(candidates.front());
        prompts.ShowMessage({.kind = platform::MessageKind::Warning,
                             .text = "The help pages were not found.\nThey belong in " + expected +
                                     " beside the program.",
                             .caption = ProgramCaption});
        return false;
    }
    std::string page = folder + HelpTopicOf(context).page;
    // A missing topic page is not an error; the contents page, already known to exist, opens
    // instead.
    if (!IsFile(page)) page = folder + HelpTopics().front().page;
    if (!opener.OpenUrl(FileUrl(page))) {
        prompts.ShowMessage({.kind = platform::MessageKind::Error,
                             .text = BrowserNotFoundText,
                             .caption = ProgramCaption});
        return false;
    }
    return true;
}

std::string AboutText(const std::string& qtVersion) {
    std::string text = std::string(ProgramCaption) + "\nLumora Picture Explorer\n\n";
    text += "Built with these libraries, each under its own licence:\n";
    text += "Qt " + qtVersion + " - GNU Lesser General Public License version 3\n";
#ifdef LIBJPEG_TURBO_VERSION
// Two macro levels make the version macro expand before # turns it into text.
#define LUMORA_TEXT_OF(x) #x
#define LUMORA_VERSION_TEXT(x) LUMORA_TEXT_OF(x)
    text += std::string("libjpeg-turbo ") + LUMORA_VERSION_TEXT(LIBJPEG_TURBO_VERSION) +
            " - IJG License, Modified (3-clause) BSD License and zlib License\n";
#else
    text += "libjpeg-turbo (JPEG library " + std::to_string(JPEG_LIB_VERSION) +
            ") - IJG License, Modified (3-clause) BSD License and zlib License\n";
#endif
    text += std::string("libpng ") + png_get_libpng_ver(nullptr) +
            " - PNG Reference Library License version 2\n";
    std::string tiff = TIFFGetVersion();
    // The first line reads "LIBTIFF, Version x.y.z".
    const size_t version = tiff.find("Version ");
    const size_t end = tiff.find('\n');
    // When "Version " is found, its 8 characters are skipped and the rest of the first line is
    // kept; otherwise the whole first line is used.
    tiff = version == std::string::npos
               ? tiff.substr(0, end)
               : tiff.substr(version + 8,
                             end == std::string::npos ? std::string::npos : end - version - 8);
    text += "libtiff " + tiff + " - libtiff License (BSD-style)\n";
    text += std::string("zlib ") + zlibVersion() + " - zlib License";
    return text;
}

} // namespace lumora
