/*
 * Lists a folder for "ls" by driving the explorer model with inert prompts, a manual scheduler, a
 * recording opener, a host that opens nothing and no folder watch. The folder is checked first so
 * a specific reason can be reported, then changed to, optionally sorted, and walked in the
 * explorer's order. Each entry prints as one tab-separated line: escaped name, size or DIR, date
 * and, on request, dimensions. Output is gathered in chunks of about 64 KiB, and the exit code
 * reflects the final flush.
 */
#include "ExplorerCommands.h"

#include "CliSupport.h"
#include "explorer/Explorer.h"
#include "platform/DocumentOpener.h"
#include "platform/ManualScheduler.h"
#include "platform/ScriptedPrompts.h"
#include "viewer/ViewerSettings.h"

#include <clocale>
#include <cstdio>
#include <map>

namespace lumora::cli {

namespace {

// Nothing is opened from the command line.
class NoHost : public ExplorerHost {
public:
    // Every host call does nothing: OpenInViewer reports false and BookmarkCount reports 0.
    void ShowViewer() override {}
    bool OpenInViewer(const std::string&) override { return false; }
    size_t BookmarkCount() const override { return 0; }
    void AddToBookmarks(const std::vector<std::string>&, bool) override {}
    void OpenSlideEditor(const std::string&) override {}
    void OpenBatchEditor(const std::string&) override {}
    void OpenZip(const std::string&, bool) override {}
    void BatchRename(const std::vector<std::string>&, bool) override {}
};

// A name on one line: backslash, tab, line breaks and other control bytes
// are written as escapes; every other byte as it is.
std::string Printable(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Drops leading spaces only; an all-space text gives an empty one.
std::string Trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start);
}

} // namespace

int LsCommand(const std::vector<std::string>& args) {
    static const std::map<std::string, SortKey> keys = {{"name", SortKey::Name},
                                                        {"size", SortKey::Size},
                                                        {"date", SortKey::Date},
                                                        {"type", SortKey::Type},
                                                        {"family", SortKey::Family}};
    std::string folder;
    SortKey key = SortKey::Name;
    bool descending = false;
    bool dimensions = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool hasValue = false;
        // Only options are split at "=", and a flag such as "--desc=1" then matches nothing and is
        // refused as an unknown option under its full text.
        if (size_t eq = a.find('='); IsOption(a) && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasValue = true;
        }
        if (a == "--sort") {
            if (!hasValue) {
                if (i + 1 >= args.size()) return UsageError("ls", "--sort needs a key");
                value = args[++i];
            }
            auto found = keys.find(value);
            if (found == keys.end()) return UsageError("ls", "unknown sort key \"" + value + "\"");
            key = found->second;
        } else if (a == "--desc" && !hasValue) {
            descending = true;
        } else if (a == "--dimensions" && !hasValue) {
            dimensions = true;
        } else if (IsOption(a)) {
            return UsageError("ls", "unknown option " + args[i]);
        } else if (folder.empty()) {
            folder = a;
        } else {
            return UsageError("ls", "ls takes one folder");
        }
    }
    if (folder.empty()) return UsageError("ls", "ls needs a folder");
    std::string reason;
    // Checked before the explorer is built so the failure line carries CanListFolder's own reason.
    if (!CanListFolder(folder, &reason)) {
        ReportFailure(folder, reason);
        return ExitFailure;
    }
    // Names sort in the user's collation order, as in the explorer window.
    std::setlocale(LC_COLLATE, "");

    platform::ScriptedPrompts prompts;
    platform::ManualScheduler scheduler;
    platform::RecordingOpener opener;
    NoHost host;
    NoFolderWatch watch;
    ExplorerSettings settings = ExplorerSettings::Defaults();
    settings.AutoRefresh = false;
    TExplorer explorer({prompts, scheduler, opener, host, watch}, settings, "/nonexistent/", "/");
    // A folder that passed the check can still fail here, and then gets the generic
    // CannotAccessText reason.
    if (!explorer.ChangeFolder(folder)) {
        ReportFailure(folder, CannotAccessText);
        return ExitFailure;
    }
    // Ascending by name is what ChangeFolder leaves, so SortBy is called only for another key or a
    // descending order; its second argument means ascending.
    if (key != SortKey::Name || descending) explorer.SortBy(key, !descending);

    std::string out;
    for (uint32_t n : explorer.Order()) {
        const FileEntry e = explorer.Store().Read(n);
        out += Printable(e.RealName());
        out += '\t';
        out += e.IsFolder() ? std::string("DIR") : Trimmed(SizeText(e));
        out += '\t';
        out += DateText(e);
        if (dimensions) {
            out += '\t';
            out += explorer.DimensionsOnDemand(n);
        }
        out += '\n';
        // The buffer is written out once it passes 65536 bytes, keeping memory flat for large
        // folders.
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // A write error that only shows at the final flush still yields ExitFailure.
    return std::fflush(stdout) == 0 ? 0 : ExitFailure;
}

} // namespace lumora::cli
