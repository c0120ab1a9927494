// File operations the viewer runs on the user's files: moving them to the
// desktop's Trash (restorable from the file manager), deleting them for good,
// and copying or moving them into another folder. Nothing is ever overwritten
// without asking; every question and error goes through platform::Prompts.
#pragma once

#include "platform/Prompts.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

enum class FileOpResult {
    Done,    // every file was handled
    Aborted, // the user said no or stopped the operation (nothing failed)
    Failed,  // at least one file could not be handled (an error box was shown)
};

// Called before each file of an operation and once more at the end (done ==
// total, path empty). Returning false stops the operation before the next file.
using FileProgress = std::function<bool(size_t done, size_t total, const std::string& path)>;

// A regular file (symbolic links followed).
bool RegularFileExists(const std::string& path);
bool FolderExists(const std::string& path);

// The home Trash: $XDG_DATA_HOME/Trash/, else ~/.local/share/Trash/.
std::string HomeTrashFolder();
// A path as the Path= line of a .trashinfo record writes it: every byte
// outside A-Z a-z 0-9 - _ . ~ / as %XX.
std::string PercentEncodePath(std::string_view path);

class TFileOperations {
public:
    explicit TFileOperations(platform::Prompts& prompts) : prompts_(prompts) {}

    void SetProgress(FileProgress progress) { progress_ = std::move(progress); }

    // Moves files to the Trash without asking. Each gets a name of its own in
    // Trash/files/ and a record in Trash/info/ telling where it came from and
    // when. A failure is reported in one error box after the batch.
    FileOpResult Recycle(const std::string& path);
    FileOpResult Recycle(const std::vector<std::string>& paths);
    // Where the last successful Recycle put its last file ("" if none).
    const std::string& LastTrashedAs() const { return lastTrashedAs_; }

    // Asks, then removes the file for good.
    FileOpResult DeletePermanently(const std::string& path);

    // Copies or moves files into folder under their own names. An existing
    // target is replaced only after the user said Yes; in a batch, No skips
    // the file and Cancel stops. Copies are written beside the target first
    // and renamed into place, so a failed copy never leaves a partial file.
    FileOpResult Copy(const std::string& source, const std::string& folder);
    FileOpResult Move(const std::string& source, const std::string& folder);
    FileOpResult Move(const std::vector<std::string>& sources, const std::string& folder);

    // The reason of the last failure (system error text), for tests and logs.
    const std::string& LastError() const { return lastError_; }

private:
    enum class Step { Done, Skipped, Cancelled, Failed };

    Step TrashOne(const std::string& path);
    Step TransferOne(const std::string& source, const std::string& folder, bool move, bool batch);
    FileOpResult RunBatch(const std::vector<std::string>& paths,
                          const std::function<Step(const std::string&)>& step,
                          const std::string& failureText);
    void Fail(const std::string& text);

    platform::Prompts& prompts_;
    FileProgress progress_;
    std::string lastError_;
    std::string lastTrashedAs_;
};

} // namespace lumora
