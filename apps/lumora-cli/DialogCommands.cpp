/*
 * Turns a dialog-record command line into a filter-dialog request, drives a scripted dialog
 * through one Apply, and prints every line the recorder captured. DialogRecord parses KIND, three
 * slider positions and an optional --start triple, fills the request's three sliders, and hooks a
 * fresh editing state and line recorder to it. The Apply is queued before Execute so that the
 * recorder holds its lines once Execute returns.
 */
#include "DialogCommands.h"

#include "CliSupport.h"
#include "editing/CommandRecorder.h"
#include "editing/EditingState.h"
#include "editing/ScriptedFilterDialog.h"

#include <charconv>
#include <cstdio>

namespace lumora::cli {

namespace {

// Wide enough for every slider of every kind (packed colour bands included).
constexpr int AnyValue = 1 << 24;

// from_chars must use up the whole text, so "12x" fails where p stops at 'x', and it takes a
// leading minus but no '+'. Values beyond ±2^24 (±16777216) are refused.
bool ParseValue(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && value >= -AnyValue && value <= AnyValue;
}

} // namespace

int DialogRecord(const std::vector<std::string>& args) {
    auto misuse = [](const std::string& reason) { return UsageError("dialog-record", reason); };
    std::vector<int> numbers;
    std::vector<int> starts;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--start") {
            if (!starts.empty()) return misuse("--start given twice");
            // --start takes the next three arguments as its values; running out of arguments or a
            // non-number among them gives a usage error.
            for (int k = 0; k < 3; ++k) {
                int v = 0;
                if (++i >= args.size() || !ParseValue(args[i], v))
                    return misuse("--start needs three whole numbers");
                starts.push_back(v);
            }
            continue;
        }
        // IsOption lets negative numbers such as "-5" through, so they reach ParseValue as values.
        if (IsOption(args[i])) return misuse("unknown option " + args[i]);
        int v = 0;
        if (!ParseValue(args[i], v)) return misuse("not a whole number: " + args[i]);
        numbers.push_back(v);
    }
    // numbers holds KIND first, then P1..P3: "3 10 20 30" gives Kind 3 and positions 10, 20 and
    // 30.
    if (numbers.size() != 4) return misuse("needs KIND and three slider positions");

    TFilterDialogRequest request;
    request.Param.Kind = numbers[0];
    // Each slider spans the full ±AnyValue range so any parsed position fits; it starts at the
    // --start value when one was given, otherwise at the position being applied.
    for (size_t i = 0; i < 3; ++i)
        request.Param.Slider[i] = {-AnyValue, AnyValue, starts.empty() ? numbers[i + 1] : starts[i],
                                   8, 1};
    request.Param.OwnLabels = true;
    TEditingState state;
    TLineRecorder recorder;
    request.State = &state;
    request.Recorder = &recorder;
    ScriptedFilterDialog dialog;
    dialog.QueueApply(numbers[1], numbers[2], numbers[3]);
    dialog.Execute(request);
    for (const std::string& line : recorder.Lines())
        std::printf("%s\n", line.c_str());
    return 0;
}

} // namespace lumora::cli
