#include "explorer/BatchRename.h"

#include "common/ExtensionList.h"
#include "explorer/FileCommands.h"
#include "viewer/PathParts.h"

#include <cerrno>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace lumora {

using platform::Button;
using platform::MessageKind;

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat, so a dangling symbolic link still counts as taken.
    return ::lstat(path.c_str(), &st) == 0;
}

// Errors that say the folder or the medium cannot be written at all.
bool AccessError(int err) {
    return err == EACCES || err == EPERM || err == EROFS || err == EIO;
}

// The same files once each, in their first order.
std::vector<std::string> Distinct(const std::vector<std::string>& files) {
    // Empty paths are dropped and the first occurrence wins: {a, b, a} gives {a, b}.
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string& f : files)
        if (!f.empty() && seen.insert(f).second) out.push_back(f);
    return out;
}

// A free name beside path for a file that has to make room.
std::string StandInName(const std::string& path) {
    // Tries path.renaming-1 upward; an empty result means no free name was found, which the caller
    // treats as failure.
    for (int n = 1; n < 100000; ++n) {
        std::string candidate = path + ".renaming-" + std::to_string(n);
        if (!Exists(candidate)) return candidate;
    }
    return {};
}

} // namespace

std::string BatchVerifyText(size_t count) {
    return std::to_string(count) +
           " items will be verified before processing?\nThis may take some time.";
}

std::string CouldNotRenameText(const std::string& path) {
    return "Could not rename " + path;
}

std::string DefaultExtensionText(const std::string& extension) {
    return "Default extension (type) is " + extension;
}

std::string FiletypeChangeText(const std::string& from, const std::string& to) {
    return "Filetype will be changed from " + from + " to " + to;
}

int SequenceDigits(size_t count) {
    // The digits of the count, capped at 5; 120 files give 3 digits, so numbers run 001..120.
    if (count <= 9) return 1;
    if (count <= 99) return 2;
    if (count <= 999) return 3;
    if (count <= 9999) return 4;
    return 5;
}

std::string SequenceNumber(size_t number, int digits) {
    std::string text = std::to_string(number);
    // Pads but never truncates: (7, 3) gives "007", (1234, 3) gives "1234".
    if (int(text.size()) < digits) text.insert(0, size_t(digits) - text.size(), '0');
    return text;
}

std::string WithLeadingDot(const std::string& extension) {
    // An empty extension stays empty so it can mean "keep the file's own"; "jpg" becomes ".jpg".
    if (extension.empty() || extension.front() == '.') return extension;
    return "." + extension;
}

std::vector<RenamePair> PrefixSequenceNames(const std::vector<std::string>& files,
                                            const std::string& prefix,
                                            const std::string& extension) {
    std::vector<RenamePair> plan;
    const int digits = SequenceDigits(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& f = files[i];
        // An empty extension keeps each file's own; a given one replaces it for every file.
        const std::string ext = extension.empty() ? ExtractFileExt(f) : extension;
        plan.push_back({f, FolderOf(f) + prefix + SequenceNumber(i + 1, digits) + ext});
    }
    return plan;
}

std::vector<RenamePair> NumericPrefixNames(const std::vector<std::string>& files) {
    std::vector<RenamePair> plan;
    const int digits = SequenceDigits(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& f = files[i];
        // The third of 12 files gets "03~" in front of its name in the same folder.
        plan.push_back({f, FolderOf(f) + SequenceNumber(i + 1, digits) + "~" + FileNameOf(f)});
    }
    return plan;
}

std::vector<RenamePair> AddedExtensionNames(const std::vector<std::string>& files,
                                            const std::string& extension) {
    std::vector<RenamePair> plan;
    // The extension is appended to the whole path, so a.jpg with .bak becomes a.jpg.bak.
    for (const std::string& f : files)
        plan.push_back({f, f + extension});
    return plan;
}

std::string StandInText(const std::vector<std::string>& paths) {
    std::string text = "Kept under a temporary name:";
    for (const std::string& p : paths)
        text += "\n" + p;
    return text;
}

BatchRenameResult RenameInSequence(std::vector<RenamePair> plan, platform::Prompts& prompts,
                                   const PlaceFunction& placeWith) {
    // Without a placing function the files are moved with PlaceWithoutReplacing.
    const PlaceFunction place = placeWith ? placeWith : PlaceFunction(PlaceWithoutReplacing);
    BatchRenameResult result;
    // Where each file still waiting for its new name is now (its path) and
    // where it started (for the messages and for putting it back).
    std::unordered_map<std::string, size_t> waiting;
    // plan[i].from is rewritten when a file moves aside, so original keeps the starting path for
    // messages and put-back.
    std::vector<std::string> original(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        original[i] = plan[i].from;
        // Pairs whose names already match never enter waiting and are skipped by the loop.
        if (plan[i].from != plan[i].to) waiting.emplace(plan[i].from, i);
    }
    auto fail = [&](size_t i) {
        result.failed.push_back(original[i]);
        prompts.Error(CouldNotRenameText(original[i]));
    };
    // A file that was moved aside and cannot take its new name goes back to
    // its old one; when that is taken too it keeps the stand-in name.
    auto putBack = [&](size_t i) {
        if (plan[i].from == original[i]) return;
        if (place(plan[i].from, original[i]))
            plan[i].from = original[i];
        else
            result.standIns.push_back(plan[i].from);
    };
    auto abort = [&](size_t at) {
        result.aborted = true;
        prompts.Error(BatchRenameAbortedText);
        for (size_t j = at; j < plan.size(); ++j) {
            // Files still at their starting path are left alone; only those moved aside try their
            // target, else go back.
            if (plan[j].from == original[j]) continue;
            if (place(plan[j].from, plan[j].to))
                ++result.renamed;
            else
                putBack(j);
        }
    };

    for (size_t i = 0; i < plan.size(); ++i) {
        RenamePair& pair = plan[i];
        if (pair.from == pair.to) continue;
        waiting.erase(pair.from);
        // The new name belongs to a file of the group that has not moved yet:
        // it makes room under a stand-in name and takes its own turn later.
        auto holder = waiting.find(pair.to);
        if (holder != waiting.end()) {
            const size_t j = holder->second;
            const std::string standIn = StandInName(pair.to);
            if (standIn.empty() || !place(pair.to, standIn)) {
                const bool access = !standIn.empty() && AccessError(errno);
                putBack(i);
                if (access) {
                    result.failed.push_back(original[i]);
                    // An access error stops the batch: this file is recorded as failed and abort
                    // handles the rest from the next pair.
                    abort(i + 1);
                    return result;
                }
                fail(i);
                continue;
            }
            waiting.erase(holder);
            waiting.emplace(standIn, j);
            plan[j].from = standIn;
        }
        if (place(pair.from, pair.to)) {
            ++result.renamed;
            continue;
        }
        // errno is saved at once because putBack may call place again and overwrite it.
        const int err = errno;
        putBack(i);
        if (AccessError(err)) {
            result.failed.push_back(original[i]);
            abort(i + 1);
            return result;
        }
        fail(i);
    }
    return result;
}

BatchRenameOutcome RunBatchRename(const BatchRenameRequest& request, platform::Prompts& prompts,
                                  ListChooserUi& chooser, const BatchRenameHost& host,
                                  const PlaceFunction& place) {
    BatchRenameOutcome outcome;
    std::vector<std::string> list = Distinct(request.files);
    if (list.size() > BatchRenameMaxFiles) {
        prompts.Warning(BatchRenameTooManyText);
        return outcome;
    }
    // Only lists above BatchVerifyThreshold are confirmed before choosing.
    if (list.size() > BatchVerifyThreshold &&
        prompts.Ask(MessageKind::Confirmation, BatchVerifyText(list.size()),
                    {Button::Ok, Button::Cancel}) != Button::Ok)
        return outcome;

    // The explorer's files were chosen there already: they start selected.
    struct SelectedAtStart : ListChooserUi {
        ListChooserUi& inner;
        explicit SelectedAtStart(ListChooserUi& ui) : inner(ui) {}
        bool Run(TListChooser& c) override {
            c.SelectAll();
            return inner.Run(c);
        }
    } preselected(chooser);
    std::vector<std::string> chosen;
    // A negative result means the chooser was cancelled; the picked files arrive in chosen.
    if (ShowListChooser(request.fromExplorer ? preselected : chooser, ListChooserBatchMode,
                        BatchRenameChooserTitle, list, -1, {.chosen = &chosen}) < 0)
        return outcome;
    chosen = Distinct(chosen);
    // Fewer than two chosen files end the command with outcome.ran still false.
    if (chosen.size() < 2) return outcome;
    if (host.stopExplorerWork) host.stopExplorerWork();

    std::vector<RenamePair> plan;
    bool extensionChanged = false;
    auto illegal = [&](const std::string& text) {
        // Both the characters HasIllegalCharacters reports and an embedded NUL reject the text,
        // with one warning.
        if (!HasIllegalCharacters(text) && text.find('\0') == std::string::npos) return false;
        prompts.Warning(IllegalCharactersText());
        return true;
    };
    if (request.addExtension) {
        std::optional<std::string> typed =
            prompts.InputBox(BatchRenameAddCaption, BatchRenameAddPrompt, BatchRenameAddDefault);
        // An empty extension cancels rather than renaming to the same names.
        if (!typed || typed->empty() || illegal(*typed)) return outcome;
        plan = AddedExtensionNames(chosen, WithLeadingDot(*typed));
        extensionChanged = true;
    } else if (request.numericPrefix) {
        if (prompts.Ask(MessageKind::Confirmation, BatchRenameNumericText,
                        {Button::Ok, Button::Cancel}) != Button::Ok)
            return outcome;
        plan = NumericPrefixNames(chosen);
    } else {
        std::optional<std::string> prefix =
            prompts.InputBox(BatchRenamePrefixCaption, BatchRenamePrefixPrompt);
        // An empty prefix is accepted and gives names made of bare numbers.
        if (!prefix || illegal(*prefix)) return outcome;
        std::string extension;
        // Only a run from the explorer asks for an extension; otherwise each file keeps its own.
        if (request.fromExplorer) {
            const std::string own = ExtractFileExt(chosen.front());
            std::optional<std::string> typed =
                prompts.InputBox(BatchRenameExtensionCaption, DefaultExtensionText(own), own);
            if (!typed || illegal(*typed)) return outcome;
            const std::string wanted = WithLeadingDot(*typed);
            // An empty answer or the same extension changes nothing and skips the confirmation.
            if (!wanted.empty() && wanted != own) {
                if (prompts.Ask(MessageKind::Confirmation, FiletypeChangeText(own, wanted),
                                {Button::Ok, Button::Cancel}) != Button::Ok)
                    return outcome;
                extension = wanted;
                extensionChanged = true;
            }
        }
        plan = PrefixSequenceNames(chosen, *prefix, extension);
    }

    // ran is set once a plan exists, even if every rename then fails.
    outcome.ran = true;
    outcome.result = RenameInSequence(std::move(plan), prompts, place);
    if (!outcome.result.standIns.empty()) prompts.Warning(StandInText(outcome.result.standIns));
    // Bookmarks are cleared only when no extension changed.
    if (!extensionChanged && host.clearBookmarks) host.clearBookmarks();
    if (host.refreshExplorer) host.refreshExplorer();
    return outcome;
}

} // namespace lumora
