/*
 * Parses the rename command line, builds a plan with one of the batch renamer's three naming
 * rules, carries it out and reports the outcome. Every option is checked before the file system is
 * touched, apart from confirming that each named file exists. RenameInSequence runs the plan, and
 * ScriptedPrompts answers any question it asks. Its failed, aborted and standIns results decide
 * the messages and the exit code.
 */
#include "RenameCommands.h"

#include "CliSupport.h"
#include "explorer/BatchRename.h"
#include "explorer/FileCommands.h"
#include "platform/ScriptedPrompts.h"

#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace lumora::cli {

namespace {

int Misuse(const std::string& reason) {
    return UsageError("rename", reason);
}

// lstat is used, so a symbolic link counts as present even when its target is missing.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

int RenameCommand(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::optional<std::string> prefix, extension, added;
    bool numeric = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument as the value. It is false when the option comes last, and a
        // repeated option keeps its last value.
        auto value = [&](std::optional<std::string>& into) {
            if (i + 1 >= args.size()) return false;
            into = args[++i];
            return true;
        };
        if (a == "--prefix") {
            if (!value(prefix)) return Misuse("--prefix needs a value");
        } else if (a == "--ext") {
            if (!value(extension)) return Misuse("--ext needs a value");
        } else if (a == "--add-ext") {
            if (!value(added)) return Misuse("--add-ext needs a value");
        } else if (a == "--numeric") {
            numeric = true;
        } else if (IsOption(a)) {
            return Misuse("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    // Exactly one rule is allowed. --prefix together with --numeric counts 2 and is refused, and
    // no rule at all counts 0.
    if (int(prefix.has_value()) + int(numeric) + int(added.has_value()) != 1)
        return Misuse("give one of --prefix, --numeric and --add-ext");
    if (extension && !prefix) return Misuse("--ext goes with --prefix");
    if (files.size() < 2) return Misuse("rename needs two files or more");
    if (files.size() > BatchRenameMaxFiles) return Misuse(BatchRenameTooManyText);
    // prefix, extension and added are each checked only when they were given.
    for (const auto& text : {prefix, extension, added})
        if (text && HasIllegalCharacters(*text)) return Misuse(IllegalCharactersText());
    for (const std::string& f : files)
        if (!Exists(f)) {
            ReportFailure(f, "No such file");
            return ExitFailure;
        }

    // added takes precedence, then numeric, then prefix, but the earlier check leaves only one of
    // them set. A missing --ext becomes an empty extension.
    std::vector<RenamePair> plan =
        added     ? AddedExtensionNames(files, WithLeadingDot(*added))
        : numeric ? NumericPrefixNames(files)
                  : PrefixSequenceNames(files, *prefix, WithLeadingDot(extension.value_or("")));
    platform::ScriptedPrompts prompts;
    const BatchRenameResult result = RenameInSequence(plan, prompts);
    // A pair is printed only when its file actually moved, meaning the old name is gone and the
    // new one exists. Unchanged pairs and failed pairs print nothing.
    for (const RenamePair& p : plan)
        if (p.from != p.to && !Exists(p.from) && Exists(p.to))
            std::printf("%s -> %s\n", p.from.c_str(), p.to.c_str());
    for (const std::string& f : result.failed)
        ReportFailure(f, CouldNotRenameText(f));
    if (result.aborted) std::fprintf(stderr, "%s\n", BatchRenameAbortedText);
    for (const std::string& s : result.standIns)
        ReportFailure(s, "kept under this temporary name");
    std::printf("renamed=%zu failed=%zu\n", result.renamed, result.failed.size());
    return result.failed.empty() && !result.aborted ? 0 : ExitFailure;
}

} // namespace lumora::cli
