/*
 * Checks how effect codes become drawable calls. The code layout and its names come first. Old
 * effect numbers and script numbers map to codes. Group codes resolve to concrete kinds without
 * repeating the previous kind. Entries translate into an EffectCall by speed and by screen and
 * picture size. The selection of codes round-trips through the settings store. TShowEffects chains
 * these steps, from code to Resolve to TranslateEffect, for each slide and remembers the last kind
 * drawn. TShowRandom seeds make every random pick in these tests reproducible.
 */
#include "slideshow/EffectTable.h"

#include "platform/FileSettingsStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace lumora {
namespace {

TEST(EffectTable, EntriesAndNamesFollowTheCodeLayout) {
    const EffectTable table;
    // Names holds exactly Count strings, so indexing it by any code in [0, Count) below is in
    // range.
    ASSERT_EQ(table.Names().size(), size_t(EffectTable::Count));
    // Each case pairs a code with its whole entry; kind is the first field, style the second and
    // parameter the last. Codes outside the table (174, 255, -1, 1000) must give the
    // value-initialised entry, the same entry as code 0 "None", and have no name to check.
    struct Case {
        int code;
        EffectEntry entry;
        const char* name;
    } cases[] = {
        {0, {0, 0, 0, 0}, "None"},
        {1, {'d', 0, 0, 0}, "Randomize ALL"},
        {6, {'i', 0, 0, 0}, "Random Implodes + Explodes"},
        {7, {14, 1, 0, 1}, "Blur Intro"},
        {8, {1, 0, 0, 0}, "Wipe, Scroll, PUSH background, from Right"},
        {23, {4, 3, 0, 0}, "Wipe, Reveal, Over background, from Top"},
        {24, {5, 0, 0, 0}, "Curtains, Scroll, PUSH background, out Vert"},
        {39, {8, 3, 0, 0}, "Curtains, Reveal, Over background, in Horz"},
        {40, {10, 0, 0, 2}, "Tile, Tiny, from Right"},
        {63, {13, 0, 0, 64}, "Tile, X-Large, from Top"},
        {64, {9, 0, 0, 2}, "Mosaic, Tiny"},
        {69, {9, 0, 0, 64}, "Mosaic, X-Large"},
        {70, {18, 0, 0, 2}, "Blinds, Tiny, Scroll, PUSH background, from Right"},
        {86, {18, 0, 0, 4}, "Blinds, Small, Scroll, PUSH background, from Right"},
        {165, {21, 3, 0, 64}, "Blinds, X-Large, Reveal, Over background, from Top"},
        {166, {17, 4, 0, 0}, "Explode, Rectangle"},
        {171, {16, 6, 0, 0}, "Implode, Circle/Ellipse"},
        {172, {32, 0, 0, 0}, "Random Horizontal Lines"},
        {173, {33, 0, 0, 0}, "Random Vertical Lines"},
        {174, {}, nullptr},
        {255, {}, nullptr},
        {-1, {}, nullptr},
        {1000, {}, nullptr},
    };
    // The cases sample both ends of each block: wipes 8 to 23, curtains 24 to 39, tiles 40 to 63,
    // mosaic 64 to 69, blinds 70 to 165, explode and implode 166 to 171, then the two random-line
    // codes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(table.Entry(c.code), c.entry);
        if (c.name) {
            // Names is indexed by the code itself, so a name check only makes sense for codes
            // inside the table.
            EXPECT_EQ(table.Names()[size_t(c.code)], c.name);
        }
    }
    // Building a set drops duplicates, so equal sizes prove that no two codes share a name.
    EXPECT_EQ(std::set<std::string>(table.Names().begin(), table.Names().end()).size(),
              table.Names().size());
}

// LegacyCode turns an old effect number X into a table code. Numbers with no mapping (30, -1, 255)
// give 0, a plain draw. X=29 gives 1, "Randomize ALL".
TEST(EffectTable, LegacyNumbersMapToCodes) {
    TShowRandom random(7);
    const std::pair<int, int> fixed[] = {{0, 0},    {9, 172},  {10, 173}, {11, 27},  {15, 166},
                                         {16, 169}, {19, 168}, {25, 115}, {28, 117}, {29, 1},
                                         {30, 0},   {-1, 0},   {255, 0}};
    for (auto [x, code] : fixed)
        EXPECT_EQ(EffectTable::LegacyCode(x, random), code) << "X=" << x;
    // Coin flips and random tiles stay within their pair or block, and both
    // sides of the coin come up.
    std::set<int> one, five;
    // 400 draws from seed 7. Comparing whole sets checks two things at once: no value lands
    // outside the pair {15, 23} or the tile block 40..43, and every member comes up at least once.
    for (int i = 0; i < 400; ++i) {
        one.insert(EffectTable::LegacyCode(1, random));
        five.insert(EffectTable::LegacyCode(5, random));
    }
    EXPECT_EQ(one, (std::set<int>{15, 23}));
    EXPECT_EQ(five, (std::set<int>{40, 41, 42, 43}));
    // Script slides: E wins, X only when E is 0.
    EXPECT_EQ(EffectTable::ScriptCode(0xAC, 9, random), 172);
    // With E of 0 the legacy mapping of X decides, and 9 maps to 172 as in the fixed table above.
    EXPECT_EQ(EffectTable::ScriptCode(0, 9, random), 172);
    EXPECT_EQ(EffectTable::ScriptCode(0, 30, random), 0);
    EXPECT_EQ(EffectTable::ScriptCode(0, 0, random), 0);
    // An E of 300 is beyond any code and yields 0.
    EXPECT_EQ(EffectTable::ScriptCode(300, 0, random), 0);
}

TEST(EffectTable, GroupsDrawTheirOwnFamiliesAndNeverRepeatAKind) {
    const EffectTable table;
    struct Family {
        int code;
        std::set<int> kinds;
    } families[] = {
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21}},
        {2, {1, 2, 3, 4}},
        {3, {5, 6, 7, 8}},
        {4, {9, 10, 11, 12, 13}},
        {5, {18, 19, 20, 21}},
        {6, {16, 17}},
    };
    // Each family is seeded by its own code, so a failure replays exactly. Family 1 lists every
    // kind from 1 to 21 except 15, so "Randomize ALL" never resolves to kind 15.
    for (const Family& f : families) {
        SCOPED_TRACE(f.code);
        TShowRandom random(f.code);
        std::set<int> seen;
        // The first Resolve sees NoPreviousKind, so any kind in the family may come first.
        int previous = NoPreviousKind;
        // Every draw feeds its kind back as previous. This checks the no-repeat rule on every
        // consecutive pair over 3000 draws.
        for (int i = 0; i < 3000; ++i) {
            const EffectEntry e = EffectTable::Resolve(table.Entry(f.code), previous, random);
            ASSERT_TRUE(f.kinds.count(e.kind)) << int(e.kind);
            ASSERT_NE(int(e.kind), previous);
            seen.insert(e.kind);
            // Blinds kinds 18 to 21 get a parameter that is a multiple of 8 from 8 to 56, and a
            // style of 3 or less.
            if (e.kind >= 18 && e.kind <= 21) {
                EXPECT_TRUE(e.parameter % 8 == 0 && e.parameter >= 8 && e.parameter <= 56);
                EXPECT_LE(e.style, 3);
            }
            if (e.kind >= 9 && e.kind <= 13) {
                EXPECT_EQ(e.style, 0);
                // The x & (x - 1) == 0 test is true only for powers of two, so tile and mosaic
                // parameters must be 2, 4, 8, 16 or 32.
                EXPECT_TRUE(e.parameter >= 2 && e.parameter <= 32 &&
                            (e.parameter & (e.parameter - 1)) == 0);
            }
            if (e.kind == 16 || e.kind == 17) {
                EXPECT_TRUE(e.style >= 4 && e.style <= 6);
            }
            // Kind 14 can only appear as the fixed Blur Intro entry of code 7.
            if (e.kind == 14) {
                EXPECT_EQ(e, (EffectEntry{14, 1, 0, 1}));
            }
            previous = e.kind;
        }
        EXPECT_EQ(seen, f.kinds);
    }
    // Concrete entries pass through unchanged, whatever came before.
    TShowRandom random(1);
    // Entry 172 has kind 32, and the previous kind passed in is also 32. It still comes back
    // unchanged, so the no-repeat rule applies only to group codes.
    EXPECT_EQ(EffectTable::Resolve(table.Entry(172), 32, random), table.Entry(172));
    // The same seed replays the same show.
    TShowRandom a(99), b(99);
    // Two generators with the same seed must give identical resolved sequences.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(EffectTable::Resolve(table.Entry(1), 0, a),
                  EffectTable::Resolve(table.Entry(1), 0, b));
}

TEST(EffectTable, TranslatesEntriesBySpeedAndSize) {
    const EffectTable table;
    // The expected call fields are K, S, P, B2 and B3, in that order.
    struct Case {
        int code;
        int speed;
        EffectCall call;
    } cases[] = {
        // Wipes: push style by speed, reveal styles one step slower.
        {8, 0, {1, 0, 2, 20, 255}},
        {8, 1, {1, 0, 1, 20, 255}},
        {8, 2, {1, 0, 1, 20, 1}},
        {8, 3, {1, 0, 1, 10, 0}},
        {12, 0, {1, 1, 1, 20, 255}},
        {12, 3, {1, 1, 1, 40, 0}},
        // Scroll over the background: the screen width rides in the parameter.
        {16, 0, {18, 2, 1024 * 65536 + 6, 20, 255}},
        {17, 1, {19, 2, 1024 * 65536 + 4, 20, 255}},
        {18, 2, {20, 2, 1024 * 65536 + 4, 10, 2}},
        {19, 3, {21, 2, 1024 * 65536 + 2, 10, 0}},
        // Curtains.
        {24, 0, {5, 0, 4, 10, 255}},
        {24, 2, {5, 0, 1, 10, 255}},
        {39, 3, {8, 3, 1, 10, 0}},
        // Tiles carry bit 16; small tiles run one speed faster.
        {40, 1, {10, 1, 65536 + 2, 20, 255}},
        {48, 1, {10, 1, 65536 + 8, 20, 4}},
        {48, 3, {10, 1, 65536 + 8, 10, 0}},
        {69, 2, {9, 1, 64, 20, 2}},
        {64, 0, {9, 1, 2, 20, 255}},
        {7, 2, {14, 1, 1, 20, 255}},
        {166, 0, {17, 4, 0x40004, 20, 255}},
        {171, 3, {16, 6, 0x10001, 20, 0}},
        // Blinds: 4 blinds at Normal; 64 blinds use the short step.
        {86, 1, {18, 0, 4 * 65536 + 1, 200, 25}},
        {86, 0, {18, 0, 4 * 65536 + 1, 10, 25}},
        {86, 3, {18, 0, 4 * 65536 + 1, 88, 25}},
        {165, 2, {21, 3, 64 * 65536 + 1, 100, 1}},
        // Random lines go through the mosaic kind with the picture's size.
        {172, 0, {9, 3, 640 + 65536 + 131072, 1, 0}},
        {172, 3, {9, 3, 640 + 65536, 20, 0}},
        {173, 0, {9, 3, 480 * 65536 + 2, 1, 0}},
        {173, 2, {9, 3, 480 * 65536 + 1, 10, 0}},
        {0, 1, {0, 0, 0, 20, 255}},
        {200, 1, {0, 0, 0, 20, 255}},
    };
    // Each case uses a screen width of 1024 and a 640x480 picture. The width shows in P for
    // scroll-over codes as 1024 * 65536 plus a small step value. The picture width (640) or height
    // (480 * 65536) shows in P for the random-line codes 172 and 173.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " speed " << c.speed);
        // Speed 0 is the fastest and 3 the slowest, matching SpeedFaster..SpeedSlowest. For blinds
        // code 86 at speed 1 this gives 4 * 65536 + 1 with B2 = 200 steps and B3 = 25.
        const EffectCall got = TranslateEffect(table.Entry(c.code), 1024, 640, 480, c.speed);
        EXPECT_EQ(got, c.call) << int(got.K) << " " << int(got.S) << " " << got.P << " "
                               << int(got.B2) << " " << int(got.B3);
    }
}

// For blinds code 86, a picture side of 64 or less, zero or negative yields the plain call with K,
// S and P all 0. A 65x65 picture already gets kind 18.
TEST(EffectTable, SmallPicturesAndHugeSizesAreSafe) {
    const EffectTable table;
    for (auto [w, h] : {std::pair{64, 480}, {640, 64}, {0, 0}, {-5, 100}}) {
        const EffectCall c = TranslateEffect(table.Entry(86), 1024, w, h, 1);
        EXPECT_EQ(c.K, 0);
        EXPECT_EQ(c.S, 0);
        EXPECT_EQ(c.P, 0);
    }
    EXPECT_EQ(TranslateEffect(table.Entry(86), 1024, 65, 65, 1).K, 18);
    // Sizes that would overflow the parameter are clamped, never wrapped negative.
    EXPECT_GT(TranslateEffect(table.Entry(16), 1 << 30, 640, 480, 0).P, 0);
    EXPECT_GT(TranslateEffect(table.Entry(173), 1024, 640, 1 << 30, 0).P, 0);
    EXPECT_GT(TranslateEffect(table.Entry(172), 1024, 1 << 30, 480, 0).P, 0);
    // Out-of-range speeds take the nearest one.
    EXPECT_EQ(TranslateEffect(table.Entry(86), 1024, 640, 480, 9),
              TranslateEffect(table.Entry(86), 1024, 640, 480, 3));
}

// Uses a fresh temporary folder, so the store starts with no selection record.
TEST(EffectTable, SelectionRoundTripsThroughTheSettingsStore) {
    test::TempDir dir;
    platform::FileSettingsStore store(dir.Path());
    EffectTable table;
    // Absent and empty values both select nothing: list shows fall back to all.
    table.ReadSelection(store);
    EXPECT_TRUE(table.Selected().empty());
    TShowRandom random(3);
    // With nothing selected, a list show draws from RandomAllCode instead of from an empty list.
    EXPECT_EQ(table.ListCode(random), EffectTable::RandomAllCode);
    // A full-size record of zero bytes also reads as an empty selection.
    store.WriteBinary(EffectTable::SelectionKey, EffectTable::SelectionName,
                      std::vector<uint8_t>(256, 0));
    table.ReadSelection(store);
    EXPECT_TRUE(table.Selected().empty());

    // Select sorts, drops duplicates and drops codes outside the table (174, 255, -1), so 172, 8,
    // 86, 8 becomes 8, 86, 172.
    table.Select({172, 8, 86, 8, 174, 255, -1});
    EXPECT_EQ(table.Selected(), (std::vector<int>{8, 86, 172}));
    table.WriteSelection(store);
    const auto record = store.ReadBinary(EffectTable::SelectionKey, EffectTable::SelectionName);
    ASSERT_TRUE(record);
    // The record is always 256 bytes. The codes fill the leading bytes and zeros follow. The last
    // byte holds the count, 3 here.
    ASSERT_EQ(record->size(), 256u);
    EXPECT_EQ((*record)[0], 8);
    EXPECT_EQ((*record)[1], 86);
    EXPECT_EQ((*record)[2], 172);
    EXPECT_EQ((*record)[3], 0);
    EXPECT_EQ((*record)[255], 3);

    EffectTable reread;
    reread.ReadSelection(store);
    EXPECT_EQ(reread.Selected(), (std::vector<int>{8, 86, 172}));
    std::set<int> drawn;
    // 300 draws from the reread selection must produce exactly the three stored codes, each at
    // least once.
    for (int i = 0; i < 300; ++i)
        drawn.insert(reread.ListCode(random));
    EXPECT_EQ(drawn, (std::set<int>{8, 86, 172}));

    // A record from elsewhere: unsorted, out-of-range codes, a count of 255,
    // or the wrong size. Only the valid codes count; nothing is read past it.
    std::vector<uint8_t> odd(256, 200);
    odd[0] = 5;
    odd[1] = 3;
    odd[255] = 255;
    // The 200 filler bytes are not codes in the table, and a count of 255 does not make them
    // count. Only 5 and 3 come back, in record order without sorting.
    EXPECT_EQ(EffectTable::CodesOfRecord(odd), (std::vector<int>{5, 3}));
    // A record of the wrong size gives no codes at all.
    EXPECT_TRUE(EffectTable::CodesOfRecord(std::vector<uint8_t>(10, 1)).empty());
    // Writing a 3-byte record and reading it back must clear the earlier selection of 8, 86 and
    // 172.
    store.WriteBinary(EffectTable::SelectionKey, EffectTable::SelectionName, {1, 2, 3});
    reread.ReadSelection(store);
    EXPECT_TRUE(reread.Selected().empty());
}

TEST(EffectTable, AShowPicksEachSlidesEffectAndRemembersItsKind) {
    EffectTable table;
    TShowRandom random(21);
    // The show is built on screen width 1024 at SpeedNormal, so code 86 below matches the speed-1
    // row of the translation table.
    TShowEffects script(table, random, 1024, SpeedNormal);
    EXPECT_EQ(script.PreviousKind(), NoPreviousKind);
    EXPECT_EQ(script.ScriptSlide(86, 0, 640, 480), (EffectCall{18, 0, 4 * 65536 + 1, 200, 25}));
    EXPECT_EQ(script.PreviousKind(), 18);
    EXPECT_EQ(script.ScriptSlide(0, 9, 640, 480).K, 9); // legacy X=9: random lines
    // Legacy X=9 becomes code 172. Its call goes through mosaic kind 9, but the remembered kind is
    // the entry's kind, 32.
    EXPECT_EQ(script.PreviousKind(), 32);
    EXPECT_EQ(script.ScriptSlide(0, 30, 640, 480).K, 0);
    // X=30 maps to code 0, and the remembered kind resets to 0.
    EXPECT_EQ(script.PreviousKind(), 0);
    // "Randomize ALL" over many slides never repeats a kind back to back.
    int last = script.PreviousKind();
    // Each "Randomize ALL" slide is resolved against the kind of the slide before it.
    for (int i = 0; i < 500; ++i) {
        script.ScriptSlide(1, 0, 640, 480);
        ASSERT_NE(script.PreviousKind(), last);
        last = script.PreviousKind();
    }
    // A list show with nothing selected still brings every picture in.
    TShowEffects list(table, random, 1024, SpeedFaster);
    for (int i = 0; i < 200; ++i)
        ASSERT_NE(list.ListSlide(640, 480).K, 0);
    // With a selection, only the selected effects appear.
    table.Select({166});
    // With only 166 selected, the list slide equals the translation-table row for code 166 at
    // speed 0.
    EXPECT_EQ(list.ListSlide(640, 480), (EffectCall{17, 4, 0x40004, 20, 255}));
    // A 32-pixel width is under the minimum picture side, so the slide is drawn plainly.
    EXPECT_EQ(list.ListSlide(32, 480).K, 0); // too narrow for a transition
}

} // namespace
} // namespace lumora
