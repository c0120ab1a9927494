// The batch renamer: gives a group of files sequence names.
//
// Its sources are the viewer's bookmark list or the files the explorer hands
// over ("&Rename" and "&Add extension" with three or more files). The user
// chooses the files in the list chooser, then one of the modes:
// - a prefix: prefix + number + the file's own extension (pic01.jpg ..
//   pic12.jpg), where the explorer's rename may also change the extension;
// - numeric prefixes (Shift held): number + "~" + the old name (01~beach.jpg);
// - the explorer's "&Add extension": the old name + the extension.
// Numbers count from 1 with as many digits as the largest needs (1 to 5).
//
// Renaming never replaces anything: a name held by another file of the group
// is freed by moving that file aside first; a name held by any other file is
// a failure of that one file ("Could not rename ..."), and the run goes on.
// An access error (no permission, read-only file system) stops the run; files
// moved aside are put at their new names or back at their old ones, so none
// is left under a name the user did not ask for unless both are taken.
#pragma once

#include "platform/Prompts.h"
#include "viewer/ListChooser.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace lumora {

inline constexpr size_t BatchRenameMaxFiles = 99999;
// Above this many files the user is asked before the chooser opens.
inline constexpr size_t BatchVerifyThreshold = 16000;

inline constexpr const char* BatchRenameTooManyText = "Only 99999 items can be renamed.";
inline constexpr const char* BatchRenameChooserTitle = "Batch Source Files to be Renamed";
inline constexpr const char* BatchRenamePrefixCaption = "Enter filename prefix for image sequence.";
inline constexpr const char* BatchRenamePrefixPrompt = "e.g., \"pic\" for pic00001 to pic99999";
inline constexpr const char* BatchRenameNumericText =
    "Rename filenames with numeric prefix? (e.g., 01~pic to 99~pic)";
inline constexpr const char* BatchRenameExtensionCaption = "Enter new filename extension.";
inline constexpr const char* BatchRenameAddCaption = "Enter filename extension to add.";
inline constexpr const char* BatchRenameAddPrompt = "Registered types may have hidden extensions.";
inline constexpr const char* BatchRenameAddDefault = ".jpg";
inline constexpr const char* BatchRenameAbortedText =
    "Cannot access drive/folder.\nCheck device or security settings.\nBatch aborted.";

// "N items will be verified before processing?\nThis may take some time."
std::string BatchVerifyText(size_t count);
// "Could not rename " + path.
std::string CouldNotRenameText(const std::string& path);
// "Default extension (type) is " + extension.
std::string DefaultExtensionText(const std::string& extension);
// "Filetype will be changed from " + from + " to " + to.
std::string FiletypeChangeText(const std::string& from, const std::string& to);

// Digits of the sequence numbers for count files: 1 up to 9 files, 2 up to
// 99, 3 up to 999, 4 up to 9999, else 5.
int SequenceDigits(size_t count);
// number zero-padded to digits.
std::string SequenceNumber(size_t number, int digits);
// An extension as typed, with its leading "." (".png" for "png"); "" stays "".
std::string WithLeadingDot(const std::string& extension);

struct RenamePair {
    std::string from;
    std::string to;
};

// New names, in the order of files (full paths; each file stays in its folder).
// extension: the new extension for every file, or "" for each file's own.
std::vector<RenamePair> PrefixSequenceNames(const std::vector<std::string>& files,
                                            const std::string& prefix,
                                            const std::string& extension = {});
std::vector<RenamePair> NumericPrefixNames(const std::vector<std::string>& files);
std::vector<RenamePair> AddedExtensionNames(const std::vector<std::string>& files,
                                            const std::string& extension);

struct BatchRenameResult {
    size_t renamed = 0;
    std::vector<std::string> failed{}; // the files that kept their names
    bool aborted = false;              // an access error stopped the run
    // Files left under a stand-in name because their new and old names were
    // both taken when the run stopped (stand-in paths).
    std::vector<std::string> standIns{};
};

// Moves a file to a name that must be free; false with errno set otherwise.
using PlaceFunction = std::function<bool(const std::string& from, const std::string& to)>;

// Renames pair after pair, never replacing a file. A failed rename shows
// CouldNotRenameText and goes on; an access error shows BatchRenameAbortedText
// and stops. place does each move (PlaceWithoutReplacing when empty).
BatchRenameResult RenameInSequence(std::vector<RenamePair> plan, platform::Prompts& prompts,
                                   const PlaceFunction& place = {});
// "Kept under a temporary name:" and the paths, one a line.
std::string StandInText(const std::vector<std::string>& paths);

// What the program does around a run.
struct BatchRenameHost {
    std::function<void()> stopExplorerWork; // thumbnails and the folder monitor
    std::function<void()> clearBookmarks;
    std::function<void()> refreshExplorer;
};

struct BatchRenameRequest {
    std::vector<std::string> files{}; // full paths
    bool fromExplorer = false;        // the explorer's "&Rename": the extension may change
    bool addExtension = false;        // the explorer's "&Add extension"
    bool numericPrefix = false;       // Shift was held
};

// The whole command: the limits, the chooser, the mode's questions, the
// renaming, then the bookmark list cleared (not after the explorer changed
// or added an extension) and the explorer refreshed. Cancel anywhere before
// the renaming changes nothing (ran stays false).
struct BatchRenameOutcome {
    bool ran = false;
    BatchRenameResult result{};
};
BatchRenameOutcome RunBatchRename(const BatchRenameRequest& request, platform::Prompts& prompts,
                                  ListChooserUi& chooser, const BatchRenameHost& host,
                                  const PlaceFunction& place = {});

} // namespace lumora
