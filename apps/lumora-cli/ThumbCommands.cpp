/*
 * Runs the thumbs command: it parses the options over the user's stored thumbnail settings,
 * configures a ThumbCache with the result, then either prints the cache names for one file's
 * picture or fills the cache for a whole folder. Filling lists the folder and sorts it by name.
 * Each accepted item becomes a numbered work item, and a ThumbPass runs them on this thread or on
 * several. Each result it reports goes into the slot with its number, and one line per item is
 * printed, then the totals.
 */
#include "ThumbCommands.h"

#include "CliSupport.h"
#include "explorer/FolderListing.h"
#include "explorer/ThumbPass.h"
#include "platform/FileSettingsStore.h"
#include "viewer/ViewerSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace lumora::cli {

namespace {

int Misuse(const std::string& reason) {
    return UsageError("thumbs", reason);
}

// Accepts the option both as "NAME VALUE", stepping i past the value, and as "NAME=VALUE". It
// returns false for any other argument, so "--keys" is not taken for "--key". missing is set only
// when the bare name is the last argument.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
               std::string& value, bool& missing) {
    const std::string& a = args[i];
    missing = false;
    if (a == name) {
        missing = i + 1 >= args.size();
        if (!missing) value = args[++i];
        return true;
    }
    if (a.compare(0, name.size() + 1, name + "=") != 0) return false;
    value = a.substr(name.size() + 1);
    return true;
}

// Reads base 10 only. Trailing text or a value outside low..high returns false and leaves value
// untouched, so "3x" and "9" (for 1..8) both fail. A number too large for long is clamped by
// strtol and then fails the range check.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    value = int(v);
    return true;
}

// "RRGGBB" to the setting's 0x00BBGGRR.
bool ParseColor(const std::string& text, uint32_t& color) {
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const uint32_t rgb = uint32_t(std::strtoul(text.c_str(), nullptr, 16));
    // Swaps the outer bytes and keeps the middle one, so "FF8000" gives rgb 0xFF8000 and color
    // 0x0080FF.
    color = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return true;
}

// The user's own thumbnail settings, so the command fills the cache the
// explorer window reads.
ThumbSettings StoredSettings() {
    platform::FileSettingsStore store;
    ProgramSettings program;
    program.LoadSettings(store);
    program.ApplyExplorerSettings();
    ThumbSettings settings;
    settings.sizeCode = program.Explorer.ThumbSizeCode;
    settings.color = program.Explorer.ThumbColor;
    settings.dither = program.Explorer.DitherThumbs;
    return settings;
}

std::string Absolute(const std::string& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    // When the path cannot be made absolute, the argument is returned as it was given.
    return error ? path : absolute.lexically_normal().string();
}

int PrintKey(const std::string& file, ThumbCache& cache) {
    try {
        CheckInputFile(file);
    } catch (const std::exception& e) {
        ReportFailure(file, e.what());
        return ExitFailure;
    }
    const std::string path = Absolute(file);
    ThumbFileStamp stamp;
    // ThumbPath needs the stamp, so a file whose stamp cannot be read gets no name.
    if (!ReadFileStamp(path, stamp)) {
        ReportFailure(file, "cannot read its size and time");
        return ExitFailure;
    }
    // The folder part keeps its trailing slash through find_last_of('/') + 1, and the item is what
    // follows it. A path with no slash gives an empty folder and the whole path as the item. The
    // folder is selected first because ThumbPath and FolderKeyText are read after it.
    cache.SelectFolder(path.substr(0, path.find_last_of('/') + 1));
    const std::string picture = cache.ThumbPath(path.substr(path.find_last_of('/') + 1), stamp);
    // config is the configuration folder relative to the cache base, and the print drops its last
    // character.
    const std::string config = cache.ConfigFolder().substr(cache.Base().size());
    std::printf("config=%s folder=%s item=%s path=%s\n",
                config.substr(0, config.size() - 1).c_str(), cache.FolderKeyText().c_str(),
                picture.substr(picture.find_last_of('/') + 1).c_str(), picture.c_str());
    return 0;
}

int FillFolder(const std::string& dir, ThumbCache& cache, int jobs) {
    std::string folder = Absolute(dir);
    folder = WithTrailingSlash(folder);
    std::vector<ListedItem> listed;
    std::string error;
    if (!EnumerateFolder(folder, listed, &error)) {
        ReportFailure(dir, error);
        return ExitFailure;
    }
    // Sorting by name fixes the order of the work items, and so of the printed lines, whatever
    // order the listing gave.
    std::sort(listed.begin(), listed.end(),
              [](const ListedItem& a, const ListedItem& b) { return a.name < b.name; });
    const Moment now = CurrentMoment();
    IconCatalog icons;
    std::vector<ThumbWorkItem> items;
    std::vector<std::string> names;
    for (const ListedItem& item : listed) {
        // Files written a moment ago count too: the command was asked for now.
        if (TakeInListing(item, now) == Take::No) continue;
        // The index is the item's position in items, and names grows in step with it, so a
        // result's index finds both its slot in results and its name.
        items.push_back(WorkItemFor(folder, EntryForItem(item, icons), int(items.size())));
        names.push_back(item.name);
    }
    // The cache is prepared only after the listing succeeds. A failure is reported against
    // FolderSet() and no item is worked.
    if (!cache.PrepareCache(folder)) {
        ReportFailure(cache.FolderSet(), "cannot create the cache folder");
        return ExitFailure;
    }
    // Each slot starts with its index and its work item's state, so an item the pass never reports
    // still prints with that state.
    std::vector<ThumbWorkResult> results(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        results[i].index = int(i);
        results[i].state = items[i].state;
    }
    ThumbPass pass(cache);
    // The callback writes only the slot named by the result's index.
    pass.Start(items, [&](const ThumbWorkResult& r) { results[size_t(r.index)] = r; });
    // With one job the pass runs on this thread. With more, that many threads start and the
    // command waits for them before reading results.
    if (jobs > 1) {
        pass.StartThreads(jobs);
        pass.Wait();
    } else {
        pass.RunAll();
    }
    int folders = 0, done = 0, made = 0, tooLarge = 0, failed = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const ThumbWorkResult& r = results[i];
        std::string path = r.picturePath;
        switch (r.state) {
        case tsFolder:
            ++folders;
            path = cache.PlaceholderPath(tpFolder);
            break;
        case tsDone:
            ++done;
            break;
        case tsTooLarge:
            ++tooLarge;
            path = cache.PlaceholderPath(tpTooLarge);
            break;
        // Any state other than folder, done or too large counts as failed, and the line shows the
        // failed placeholder path instead of the item's own path.
        default:
            ++failed;
            path = cache.PlaceholderPath(tpFailed);
            break;
        }
        // made adds each result's own count, and the totals print it apart from done.
        made += r.made;
        std::printf("%s state=%s path=%s", names[i].c_str(), ThumbStateName(r.state), path.c_str());
        if (!r.dimensions.empty()) std::printf(" dims=%s", r.dimensions.c_str());
        if (!r.reason.empty()) std::printf(" reason=%s", r.reason.c_str());
        std::printf("\n");
    }
    std::printf("items=%zu folders=%d done=%d made=%d too-large=%d failed=%d\n", items.size(),
                folders, done, made, tooLarge, failed);
    // Every line is printed first, then any failed item makes the whole command return
    // ExitFailure.
    return failed > 0 ? ExitFailure : 0;
}

} // namespace

int ThumbsCommand(const std::vector<std::string>& args) {
    std::string dir, keyFile;
    bool keyMode = false;
    int jobs = 1;
    std::string sizeText, colorText, jobsText;
    // Options may come in any order, mixed with the folder, and the last value given for an option
    // wins. Only the first non-option argument is taken as the folder.
    for (size_t i = 0; i < args.size(); ++i) {
        std::string value;
        bool missing = false;
        if (TakeValue(args, i, "--key", value, missing)) {
            if (missing) return Misuse("--key needs a file");
            keyMode = true;
            keyFile = value;
        } else if (TakeValue(args, i, "--size", value, missing)) {
            if (missing) return Misuse("--size needs a value");
            sizeText = value;
        } else if (TakeValue(args, i, "--color", value, missing)) {
            if (missing) return Misuse("--color needs a value");
            colorText = value;
        } else if (TakeValue(args, i, "--jobs", value, missing)) {
            if (missing) return Misuse("--jobs needs a value");
            jobsText = value;
        } else if (IsOption(args[i])) {
            return Misuse("unknown option " + args[i]);
        } else if (dir.empty()) {
            dir = args[i];
        } else {
            return Misuse("one folder only");
        }
    }
    // These checks run after the whole loop, so the outcome does not depend on where --key stands
    // among the arguments.
    if (keyMode && !dir.empty()) return Misuse("--key takes one file and no folder");
    if (!keyMode && dir.empty()) return Misuse("thumbs needs a folder or --key FILE");
    if (keyMode && !jobsText.empty())
        return Misuse("--jobs fills a folder; --key only names a picture");

    // Stored settings are read first, so --size and --color override only the values given and the
    // rest match the user's explorer.
    ThumbSettings settings = StoredSettings();
    if (!sizeText.empty() && !ParseNumber(sizeText, 1, 8, settings.sizeCode))
        return Misuse("--size takes a size code 1..8 (3 is 120 x 90)");
    if (!colorText.empty() && !ParseColor(colorText, settings.color))
        return Misuse("--color takes six hexadecimal digits RRGGBB");
    if (!jobsText.empty() && !ParseNumber(jobsText, 1, 64, jobs))
        return Misuse("--jobs takes 1..64");

    ThumbCache cache;
    cache.Configure(settings);
    // Both modes use this one configured cache, so --key names the picture under the same settings
    // a fill would use.
    return keyMode ? PrintKey(keyFile, cache) : FillFolder(dir, cache, jobs);
}

} // namespace lumora::cli
