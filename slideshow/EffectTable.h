// The table of named transition effects. The index of an entry is the effect
// code scripts store ("E"); codes 1..6 are random groups that resolve to a
// concrete entry per slide. Translate turns an entry into the arguments of
// the effect draw for one picture at one speed.
#pragma once

#include "slideshow/EffectCall.h"
#include "slideshow/Random.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

namespace platform {
class SettingsStore;
}

struct EffectEntry {
    uint8_t kind = 0; // effect kind, or a group letter 'd'..'i'
    uint8_t style = 0;
    uint8_t selected = 0; // chosen by the user for list shows
    int32_t parameter = 0;

    friend bool operator==(const EffectEntry&, const EffectEntry&) = default;
};

// Effect speeds ("Effects &speed").
enum EffectSpeed { SpeedFaster = 0, SpeedNormal = 1, SpeedSlower = 2, SpeedSlowest = 3 };

// Kind given to "no previous effect" (the first slide of a show).
inline constexpr int NoPreviousKind = -1;

// Pictures narrower or lower than this are drawn without a transition.
inline constexpr int MinEffectSize = 65;

class EffectTable {
public:
    static constexpr int Slots = 256;
    static constexpr int Count = 174; // filled entries 0..173
    static constexpr int RandomAllCode = 1;
    // Where the selection lives: a 256-byte value, the codes in ascending order
    // in bytes 0..n-1 and n in byte 255.
    static constexpr const char* SelectionKey = "Software\\Tessaly\\Brix Explorer";
    static constexpr const char* SelectionName = "selFX01";

    EffectTable();

    // Slots past Count, and codes outside 0..255, read as the empty entry.
    const EffectEntry& Entry(int code) const;
    // One name per filled entry, index = code.
    const std::vector<std::string>& Names() const { return names_; }

    static bool IsGroup(uint8_t kind) { return kind >= 'd' && kind <= 'i'; }

    // The effect code of a legacy effect number (1..29); 0 for any other.
    static int LegacyCode(int legacy, TShowRandom& random);

    // A concrete entry for entry: itself when it is not a group, otherwise a
    // fresh draw from the group whose kind differs from previousKind.
    static EffectEntry Resolve(const EffectEntry& entry, int previousKind, TShowRandom& random);

    // The code of a script slide: E when non-zero, else the legacy mapping of X.
    static int ScriptCode(int e, int x, TShowRandom& random);
    // The code of a list-show slide: uniform over the selected codes, or
    // "Randomize ALL" when none is selected.
    int ListCode(TShowRandom& random) const;

    // Selection: the selected codes in ascending order.
    std::vector<int> Selected() const;
    // Replaces the selection; codes outside 0..Count-1 are ignored.
    void Select(const std::vector<int>& codes);
    // Reads "selFX01"; an absent, empty or malformed value selects nothing.
    void ReadSelection(platform::SettingsStore& store);
    void WriteSelection(platform::SettingsStore& store) const;
    // The 256-byte record of the current selection, and the codes of one.
    std::vector<uint8_t> SelectionRecord() const;
    static std::vector<int> CodesOfRecord(const std::vector<uint8_t>& record);

private:
    std::array<EffectEntry, Slots> entries_{};
    std::vector<std::string> names_;
};

// Picks the effect of each slide of one show: the slide's code (script) or a
// selected one (list), its group resolved against the previous slide's kind,
// translated for the picture. Every draw comes from the show's generator.
class TShowEffects {
public:
    TShowEffects(const EffectTable& table, TShowRandom& random, int screenWidth, int speed)
        : table_(table), random_(random), screenWidth_(screenWidth), speed_(speed) {}

    // A script slide with effect code e ("E") and legacy number x ("X").
    EffectCall ScriptSlide(int e, int x, int imageWidth, int imageHeight);
    // A slide of a list show.
    EffectCall ListSlide(int imageWidth, int imageHeight);
    // The kind of the last slide's effect (0 for none), NoPreviousKind at first.
    int PreviousKind() const { return previousKind_; }

private:
    EffectCall Slide(int code, int imageWidth, int imageHeight);

    const EffectTable& table_;
    TShowRandom& random_;
    int screenWidth_;
    int speed_;
    int previousKind_ = NoPreviousKind;
};

// The draw arguments of a concrete entry for a picture of imageWidth x
// imageHeight on a screen screenWidth wide at speed (0..3, clamped). Pictures
// under MinEffectSize in either direction get K = S = P = 0.
EffectCall TranslateEffect(const EffectEntry& entry, int screenWidth, int imageWidth,
                           int imageHeight, int speed);

} // namespace lumora
