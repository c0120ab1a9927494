/*
 * Builds the table of named effects and turns a slide's effect code into draw arguments. The
 * constructor fills codes in a fixed order, so each index is the code that scripts store.
 * LegacyCode maps old effect numbers onto codes, and Resolve replaces a group entry by a draw from
 * that group. TranslateEffect then sets the steps (B2), delay (B3) and parameter for a speed.
 * TShowEffects chains these per slide and keeps the previous kind, so a group draw avoids
 * repeating it. The user's selection is stored as a 256-byte settings record.
 */
#include "slideshow/EffectTable.h"

#include "platform/SettingsStore.h"

#include <algorithm>

namespace lumora {

namespace {

// Name fragments indexed by style 0..3 and by direction 0..3; their order must match the values
// passed to add with them.
const char* const WipeStyles[4] = {", Scroll, PUSH background", ", Reveal, PULL background",
                                   ", Scroll, Over background", ", Reveal, Over background"};
const char* const Directions[4] = {", from Right", ", from Left", ", from Bottom", ", from Top"};
const char* const CurtainDirections[4] = {", out Vert", ", in Vert", ", out Horz", ", in Horz"};
const char* const Sizes[6] = {", Tiny", ", Small", ", Normal", ", Medium", ", Large", ", X-Large"};
const char* const Shapes[3] = {", Rectangle", ", Rounded Rectangle", ", Circle/Ellipse"};

// What the 'd' group yields in its last bucket; it equals the "Blur Intro" table entry (kind 14,
// style 1, parameter 1).
constexpr EffectEntry BlurIntro{14, 1, 0, 1};

// Shifted values must fit the 32-bit parameter: sizes past this are clamped.
constexpr int MaxShiftedSize = 32767;

// Size goes in the high 16 bits and low in the low ones: Shifted(1024, 4) = 1024 × 65536 + 4 =
// 67108868. The clamp keeps the product inside int32_t.
int32_t Shifted(int size, int low) {
    return int32_t(std::clamp(size, 0, MaxShiftedSize)) * 65536 + low;
}

// One draw of a group, without the rule against repeating the previous kind.
EffectEntry DrawGroup(uint8_t group, TShowRandom& random) {
    EffectEntry e;
    switch (group) {
    case 'd': {
        // Draws 0..99 fall twenty to a family (0..19 give g = 0, 80..99 give 4); a draw of 100
        // gives 10 / 2 = 5, the blur intro.
        const int g = (random.Below(101) / 10) / 2;
        static const uint8_t Families[5] = {'h', 'g', 'e', 'i', 'f'};
        return g >= 5 ? BlurIntro : DrawGroup(Families[g], random);
    }
    case 'e':
        e.kind = uint8_t(1 + random.Below(4));
        e.style = uint8_t(random.Below(4));
        break;
    case 'f':
        e.kind = uint8_t(5 + random.Below(4));
        e.style = uint8_t(random.Below(4));
        break;
    case 'g':
        e.kind = uint8_t(9 + random.Below(5));
        // Tile size 1 << (1 + draw): a draw of 0 gives 2, a draw of 4 gives 32.
        e.parameter = 1 << (1 + random.Below(5));
        break;
    case 'h':
        e.kind = uint8_t(18 + random.Below(4));
        e.style = uint8_t(random.Below(4));
        // Blind counts come in multiples of 8; a draw of 0 would give no blinds, so it becomes 8.
        e.parameter = 8 * random.Below(8);
        if (e.parameter == 0) e.parameter = 8;
        break;
    case 'i':
        e.kind = uint8_t(16 + random.Below(2));
        // Styles 4..6 are the rectangle, rounded rectangle and ellipse shapes.
        e.style = uint8_t(4 + random.Below(3));
        break;
    // Any other value yields the default entry, kind 0.
    default:
        break;
    }
    return e;
}

} // namespace

// A code is the position of its add call. Inserting or reordering one shifts every later code,
// including the fixed numbers LegacyCode returns and codes saved in selection records. Count must
// match the 174 calls. The layout: 8..23 wipes, 24..39 curtains, 40..63 tiles, 64..69 mosaics,
// 70..165 blinds, 166..171 explodes then implodes, 172 and 173 lines.
EffectTable::EffectTable() {
    names_.reserve(Count);
    auto add = [this](uint8_t kind, uint8_t style, int32_t parameter, std::string name) {
        // Group entries keep their letter as the kind, and selected starts at 0.
        entries_[names_.size()] = EffectEntry{kind, style, 0, parameter};
        names_.push_back(std::move(name));
    };
    add(0, 0, 0, "None");
    add('d', 0, 0, "Randomize ALL");
    add('e', 0, 0, "Random Wipes");
    add('f', 0, 0, "Random Curtains");
    add('g', 0, 0, "Random Tiles + Mosaics");
    add('h', 0, 0, "Random Blinds");
    add('i', 0, 0, "Random Implodes + Explodes");
    add(14, 1, 1, "Blur Intro");
    for (int s = 0; s < 4; ++s)
        for (int j = 0; j < 4; ++j)
            add(uint8_t(j + 1), uint8_t(s), 0, std::string("Wipe") + WipeStyles[s] + Directions[j]);
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < 4; ++s)
            add(uint8_t(c + 5), uint8_t(s), 0,
                std::string("Curtains") + WipeStyles[s] + CurtainDirections[c]);
    for (int z = 0; z < 6; ++z)
        for (int j = 0; j < 4; ++j)
            add(uint8_t(j + 10), 0, 1 << (z + 1), std::string("Tile") + Sizes[z] + Directions[j]);
    for (int z = 0; z < 6; ++z)
        add(9, 0, 1 << (z + 1), std::string("Mosaic") + Sizes[z]);
    for (int z = 0; z < 6; ++z)
        for (int s = 0; s < 4; ++s)
            for (int j = 0; j < 4; ++j)
                add(uint8_t(j + 18), uint8_t(s), 1 << (z + 1),
                    std::string("Blinds") + Sizes[z] + WipeStyles[s] + Directions[j]);
    for (int h = 0; h < 3; ++h)
        add(17, uint8_t(4 + h), 0, std::string("Explode") + Shapes[h]);
    for (int h = 0; h < 3; ++h)
        add(16, uint8_t(4 + h), 0, std::string("Implode") + Shapes[h]);
    add(32, 0, 0, "Random Horizontal Lines");
    add(33, 0, 0, "Random Vertical Lines");
}

const EffectEntry& EffectTable::Entry(int code) const {
    static const EffectEntry Empty{};
    // Out-of-range codes get one static empty entry, so the returned reference stays valid.
    return code >= 0 && code < Slots ? entries_[size_t(code)] : Empty;
}

int EffectTable::LegacyCode(int legacy, TShowRandom& random) {
    // Picks a for draws 0..50 and b for higher ones.
    auto heads = [&random](int a, int b) { return random.Below(100) <= 50 ? a : b; };
    switch (legacy) {
    case 1:
        return heads(23, 15);
    case 2:
        return heads(22, 14);
    case 3:
        return heads(21, 13);
    case 4:
        return heads(20, 12);
    case 5:
        // Tiles at the smallest size in a random direction, since tile code = 40 + 4 × size +
        // direction.
        return 40 + random.Below(4);
    case 6:
        return 44 + random.Below(4);
    case 7:
        return 48 + random.Below(4);
    case 8:
        return 52 + random.Below(4);
    case 9:
        return 172;
    case 10:
        return 173;
    case 11:
        return 27;
    case 12:
        return 35;
    case 13:
        return 33;
    case 14:
        return 25;
    case 15:
        return 166;
    case 16:
        return 169;
    case 17:
        return heads(36, 28);
    case 18:
        return heads(32, 24);
    case 19:
        return 168;
    case 20:
        return 171;
    case 21:
        return 39;
    case 22:
        return 31;
    case 23:
        return 29;
    case 24:
        return 37;
    case 25:
        return 115;
    case 26:
        return 114;
    case 27:
        return 116;
    case 28:
        return 117;
    case 29:
        return 1;
    default:
        return 0;
    }
}

EffectEntry EffectTable::Resolve(const EffectEntry& entry, int previousKind, TShowRandom& random) {
    if (!IsGroup(entry.kind)) return entry;
    // Every group offers at least two kinds, so this ends; the bound only
    // guards against a generator that keeps repeating itself.
    EffectEntry drawn = DrawGroup(entry.kind, random);
    // A previousKind of NoPreviousKind never matches a drawn kind, so the first slide takes its
    // first draw.
    for (int tries = 0; drawn.kind == previousKind && tries < 10000; ++tries)
        drawn = DrawGroup(entry.kind, random);
    // DrawGroup builds a fresh entry, so the group entry's selection flag is copied back.
    drawn.selected = entry.selected;
    return drawn;
}

int EffectTable::ScriptCode(int e, int x, TShowRandom& random) {
    // A non-zero E outside 0..255 reads as 0 (None) rather than falling back to the legacy number.
    if (e != 0) return e >= 0 && e < Slots ? e : 0;
    return LegacyCode(x, random);
}

int EffectTable::ListCode(TShowRandom& random) const {
    const std::vector<int> codes = Selected();
    if (codes.empty()) return RandomAllCode;
    // codes is not empty here, so Below always gets a positive bound.
    return codes[size_t(random.Below(int(codes.size())))];
}

std::vector<int> EffectTable::Selected() const {
    std::vector<int> codes;
    for (int code = 0; code < Count; ++code)
        if (entries_[size_t(code)].selected) codes.push_back(code);
    return codes;
}

void EffectTable::Select(const std::vector<int>& codes) {
    for (auto& e : entries_)
        e.selected = 0;
    for (int code : codes)
        if (code >= 0 && code < Count) entries_[size_t(code)].selected = 1;
}

std::vector<uint8_t> EffectTable::SelectionRecord() const {
    std::vector<uint8_t> record(Slots, 0);
    const std::vector<int> codes = Selected(); // at most Count < 255 codes
    // Selected() is ascending, so bytes 0..n-1 follow the record layout; the unused bytes stay 0.
    for (size_t i = 0; i < codes.size(); ++i)
        record[i] = uint8_t(codes[i]);
    record[Slots - 1] = uint8_t(codes.size());
    return record;
}

std::vector<int> EffectTable::CodesOfRecord(const std::vector<uint8_t>& record) {
    std::vector<int> codes;
    if (record.size() != size_t(Slots)) return codes;
    const size_t n = record[Slots - 1]; // at most 255, so never reaches the count byte
    // Codes of Count or more are dropped one by one rather than rejecting the whole record.
    for (size_t i = 0; i < n; ++i)
        if (record[i] < Count) codes.push_back(record[i]);
    return codes;
}

void EffectTable::ReadSelection(platform::SettingsStore& store) {
    const auto record = store.ReadBinary(SelectionKey, SelectionName);
    // An absent value selects nothing, which clears any earlier selection.
    Select(record ? CodesOfRecord(*record) : std::vector<int>{});
}

void EffectTable::WriteSelection(platform::SettingsStore& store) const {
    store.WriteBinary(SelectionKey, SelectionName, SelectionRecord());
}

EffectCall TShowEffects::ScriptSlide(int e, int x, int imageWidth, int imageHeight) {
    return Slide(EffectTable::ScriptCode(e, x, random_), imageWidth, imageHeight);
}

EffectCall TShowEffects::ListSlide(int imageWidth, int imageHeight) {
    return Slide(table_.ListCode(random_), imageWidth, imageHeight);
}

EffectCall TShowEffects::Slide(int code, int imageWidth, int imageHeight) {
    // Resolve reads previousKind_ before it is replaced, so each group draw is compared with the
    // previous slide's concrete kind and never with a group letter.
    const EffectEntry entry = EffectTable::Resolve(table_.Entry(code), previousKind_, random_);
    previousKind_ = entry.kind;
    return TranslateEffect(entry, screenWidth_, imageWidth, imageHeight, speed_);
}

EffectCall TranslateEffect(const EffectEntry& entry, int screenWidth, int imageWidth,
                           int imageHeight, int speed) {
    // The clamped speed indexes each family's four-entry Step and Steps tables.
    const int v = std::clamp(speed, 0, 3);
    const int kind = entry.kind;
    EffectCall c;
    c.K = entry.kind;
    c.S = entry.style;
    c.P = entry.parameter;
    if (kind >= 1 && kind <= 4) { // wipes
        c.B2 = 20;
        c.B3 = 255;
        c.P = 1;
        // Odd styles (pull, reveal) run one speed slower. Style 1 at speed 3 gives t = 4: 40 steps
        // with no delay.
        const int t = (entry.style & 1) ? v + 1 : v;
        switch (t) {
        case 0:
            c.P = 2;
            break;
        case 2:
            c.B3 = 1;
            break;
        case 3:
            c.B2 = 10, c.B3 = 0;
            break;
        case 4:
            c.B2 = 40, c.B3 = 0;
            break;
        default:
            break;
        }
        // Scroll-over wipes are sent as blinds kinds (kind 1 becomes 18). P holds the screen width
        // in the high word and a step in the low word that is never 1. The draw engine reads that
        // back as a wipe of kind K - 17.
        if (entry.style == 2) { // scroll over the background
            c.K = uint8_t(kind + 17);
            static const int Step[4] = {6, 4, 4, 2};
            c.P = Shifted(screenWidth, Step[v]);
            if (v == 2) c.B2 = 10, c.B3 = 2;
            if (v == 3) c.B2 = 10, c.B3 = 0;
        }
    } else if (kind >= 5 && kind <= 8) { // curtains
        c.B2 = 10;
        c.B3 = 255;
        static const int Step[4] = {4, 2, 1, 1};
        c.P = Step[v];
        if (v == 3) c.B3 = 0;
    } else if (kind >= 9 && kind <= 13) { // mosaic and tiles
        c.B2 = 20;
        c.S = 1;
        c.B3 = 255;
        // Tile sizes below 5 run one speed faster: size 2 at speed 2 takes t = 1 and a delay of 4.
        const int t = ((c.P & 0xFF) < 5 && v > 0) ? v - 1 : v;
        if (kind >= 10) c.P += 65536;
        if (t == 1) c.B3 = 4;
        if (t == 2) c.B3 = 2;
        if (t == 3) c.B2 = 10, c.B3 = 0;
    } else if (kind == 14) { // blur
        c.B2 = 20;
        c.B3 = 255;
    } else if (kind == 16 || kind == 17) { // implode, explode
        c.B2 = 20;
        c.B3 = 255;
        static const int32_t Step[4] = {0x40004, 0x20002, 0x10001, 0x10001};
        c.P = Step[v];
        if (v == 3) c.B3 = 0;
    } else if (kind >= 18 && kind <= 21) { // blinds
        // A blinds count moves to the high word with 1 in the low word: count 8 becomes 524289.
        // The low word of 1 keeps it from reading as a scroll-over wipe.
        if (c.P < 65535) c.P = c.P * 65536 + 1;
        const int n = std::max(1, int(c.P / 65536)); // never divide by zero blinds
        int b2 = n < 8 ? 200 : 50;
        // Speed 0 takes 10 steps, others b2 × speed mod 256. 8 blinds at speed 3 give 150 steps
        // and delay 100 / 8 = 12; 4 blinds at speed 2 give 400 % 256 = 144.
        b2 = v == 0 ? 10 : (b2 * v) % 256;
        c.B2 = uint8_t(b2);
        c.B3 = uint8_t(100 / n);
    } else if (kind == 32 || kind == 33) { // random lines
        // Random lines travel as kind 9 with style 3.
        c.S = 3;
        c.B2 = 1;
        c.B3 = 0;
        // Rows keep P's high word at 1, or 3 at speed 0. Columns put the picture height there,
        // which is at least MinEffectSize whenever a transition is drawn, so it stays above 3 and
        // reads as vertical.
        if (kind == 32)
            c.P = Shifted(1, 0) + std::clamp(imageWidth, 0, MaxShiftedSize) + (v == 0 ? 131072 : 0);
        else
            c.P = Shifted(imageHeight, v == 0 ? 2 : 1);
        static const uint8_t Steps[4] = {1, 1, 10, 20};
        c.B2 = Steps[v];
        c.K = 9;
    } else {
        // Any other kind, including 0, becomes a plain call.
        c = EffectCall{0, 0, 0, 20, 255};
    }
    // Small pictures lose the transition but keep the B2 and B3 already set.
    if (imageWidth < MinEffectSize || imageHeight < MinEffectSize) c.K = 0, c.S = 0, c.P = 0;
    return c;
}

} // namespace lumora
