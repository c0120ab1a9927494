/*
 * Runs "fx list" and "fx call" against the transition effect table. List prints each slot's code
 * and name. Call parses an effect code and its options, seeds a TShowRandom, turns the code into a
 * table entry (resolving it against an optional previous kind), and translates that entry for the
 * screen width, picture size and speed into an EffectCall printed as K, S, P, B2 and B3.
 * RunEffectCommand returns false for "fx render" so the render handler can take it.
 */
#include "EffectCommands.h"

#include "CliSupport.h"

#include "slideshow/EffectTable.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>

namespace lumora::cli {

namespace {

using Misuse = std::function<int(const std::string&)>;

int List(const std::vector<std::string>& args, const Misuse& misuse) {
    if (!args.empty()) return misuse("fx list takes no arguments");
    const EffectTable table;
    for (size_t code = 0; code < table.Names().size(); ++code)
        std::printf("%zu %s\n", code, table.Names()[code].c_str());
    return 0;
}

// CODE: a decimal effect code, "E=HH" as scripts store it (hexadecimal), or
// "X=N" for a legacy effect number, mapped with the show's generator.
std::optional<int> Code(const std::string& text, TShowRandom& random) {
    // "E=1f" gives 31: one or two hexadecimal digits; a leading minus is refused here before
    // Number sees the digits.
    if (text.rfind("E=", 0) == 0 || text.rfind("e=", 0) == 0) {
        const std::string digits = text.substr(2);
        if (digits.empty() || digits.size() > 2 || digits[0] == '-') return {};
        if (auto v = Number(digits, 0, 255, 16)) return int(*v);
        return {};
    }
    if (text.rfind("X=", 0) == 0 || text.rfind("x=", 0) == 0) {
        // A decimal legacy number of 0..255 is mapped by LegacyCode with the show's generator, so
        // the seed can change the code it gives.
        if (auto v = Number(text.substr(2), 0, 255))
            return EffectTable::LegacyCode(int(*v), random);
        return {};
    }
    // A plain decimal code must lie in 0..Slots-1.
    if (auto v = Number(text, 0, EffectTable::Slots - 1)) return int(*v);
    return {};
}

// Names are matched case-insensitively by their index: "Slower" gives 2; otherwise a digit 0..3 is
// taken as it stands.
std::optional<int> Speed(const std::string& text) {
    static const char* const Names[] = {"faster", "normal", "slower", "slowest"};
    for (int v = 0; v < 4; ++v) {
        std::string lower;
        for (char ch : text)
            lower += char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        if (lower == Names[v]) return v;
    }
    if (auto v = Number(text, 0, 3)) return int(*v);
    return {};
}

constexpr long long MaxSize = 1000000;

int Call(const std::vector<std::string>& args, const Misuse& misuse) {
    std::optional<std::string> codeText;
    std::optional<int> speed;
    std::optional<long long> screenWidth, width, height, previousKind;
    std::optional<unsigned long long> seed;
    for (size_t i = 0; i < args.size(); ++i) {
        if (!IsOption(args[i])) {
            if (codeText) return misuse("fx call takes one effect code");
            codeText = args[i];
            continue;
        }
        // "--speed 1" or "--speed=1".
        std::string a = args[i];
        std::string value;
        // "--speed=1" splits at the first "="; otherwise the next argument is consumed as the
        // value.
        if (const size_t eq = a.find('='); eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.resize(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return misuse(a + " needs a value");
        }
        if (a == "--speed") {
            if (!(speed = Speed(value)))
                return misuse("--speed needs 0..3 or faster, normal, slower, slowest");
        } else if (a == "--screen-width") {
            if (!(screenWidth = Number(value, 1, MaxSize)))
                return misuse("--screen-width needs a width of 1 to 1000000 pixels");
        } else if (a == "--size") {
            const size_t x = value.find('x');
            // "640x480" gives width 640 and height 480; a capital "X" or a missing side is
            // refused, so height is set whenever width is.
            if (x == std::string::npos || !(width = Number(value.substr(0, x), 1, MaxSize)) ||
                !(height = Number(value.substr(x + 1), 1, MaxSize)))
                return misuse("--size needs WIDTHxHEIGHT, each 1 to 1000000 pixels");
        } else if (a == "--seed") {
            // The seed is kept to 0..INT64_MAX so it fits the signed range Number parses.
            const auto n = Number(value, 0, 0x7fffffffffffffffLL);
            if (!n) return misuse("--seed needs a number of 0 or more");
            seed = static_cast<unsigned long long>(*n);
        } else if (a == "--previous-kind") {
            if (!(previousKind = Number(value, 0, 255)))
                return misuse("--previous-kind needs a kind of 0 to 255");
        } else {
            return misuse("unknown option " + a);
        }
    }
    if (!codeText) return misuse("fx call needs an effect code");
    if (!speed) return misuse("fx call needs --speed");
    if (!screenWidth) return misuse("fx call needs --screen-width");
    // No separate check for height is needed, since --size sets it together with width.
    if (!width) return misuse("fx call needs --size");

    // Without --seed the generator starts from random_device, so X= codes and group resolution can
    // differ between runs.
    TShowRandom random(seed ? *seed : std::random_device{}());
    // Code runs before Resolve and both draw from the same generator, so swapping them would
    // change which effect a given seed yields.
    const std::optional<int> code = Code(*codeText, random);
    if (!code)
        return misuse("bad effect code \"" + *codeText +
                      "\" (0..255, E=HEX as in scripts, or X=N for a legacy number)");
    const EffectTable table;
    const EffectEntry entry = EffectTable::Resolve(
        table.Entry(*code), previousKind ? int(*previousKind) : NoPreviousKind, random);
    const EffectCall c =
        TranslateEffect(entry, int(*screenWidth), int(*width), int(*height), *speed);
    std::printf("K=%d S=%d P=%d B2=%d B3=%d\n", c.K, c.S, int(c.P), c.B2, c.B3);
    return 0;
}

} // namespace

bool RunEffectCommand(const std::string& command, const std::vector<std::string>& args,
                      const Misuse& misuse, int& exitCode) {
    // "fx" without a verb is claimed and given a usage error; any other command is declined.
    if (command != "fx" || args.empty()) {
        if (command == "fx") exitCode = misuse("fx needs a verb: list or call");
        return command == "fx";
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "list")
        exitCode = List(rest, misuse);
    else if (args[0] == "call")
        exitCode = Call(rest, misuse);
    else if (args[0] == "render") // drawn frames: the transition engine's command
        return false;
    else
        exitCode = misuse("unknown fx verb \"" + args[0] + "\"");
    return true;
}

} // namespace lumora::cli
