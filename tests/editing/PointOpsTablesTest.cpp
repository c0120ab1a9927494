// Table builders against hand-computed entries.
#include "editing/LookupTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace lumora {
namespace {

// One expected table entry, given as an index and its value.
struct Entry {
    int index;
    int value;
};

// EXPECT keeps checking after a mismatch, so every wrong entry is reported.
void ExpectEntries(const uint8_t* table, std::initializer_list<Entry> entries, const char* what) {
    for (const Entry& e : entries)
        EXPECT_EQ(table[e.index], e.value) << what << " entry " << e.index;
}

// ASSERT stops at the first entry that does not equal its own index.
void ExpectIdentity(const uint8_t* table) {
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i) << "entry " << i;
}

// Fills a table with a marker value, so a test can tell which entries a builder rewrote.
void Fill(uint8_t* table, uint8_t v) {
    std::memset(table, v, 256);
}

TEST(PointOpsTablesTest, Real48StoreKeepsFortyBitsWithHalvesAwayFromZero) {
    // On [1, 2) a forty-bit fraction has a unit of 2^−39. So 2^−40 is exactly half a unit, and 1 +
    // half is a tie.
    const long double half = std::ldexp(1.0L, -40); // half a unit in the last place on [1, 2)
    EXPECT_EQ(StoreReal48(1 + half), 1 + 2 * half);
    EXPECT_EQ(StoreReal48(-(1 + half)), -(1 + 2 * half));
    EXPECT_EQ(StoreReal48(1 + 3 * half), 1 + 4 * half);
    // A quarter of a unit is below the tie and rounds down to 1.
    EXPECT_EQ(StoreReal48(1 + half / 2), 1.0L);
    EXPECT_EQ(StoreReal48(3 + 2 * half), 3 + 4 * half); // [2, 4): the unit doubles; a tie goes up
    EXPECT_EQ(StoreReal48(0.0L), 0.0L);
}

TEST(PointOpsTablesTest, Gamma) {
    TEditingState st;
    SetGammaLUT(st, 100, chRed);
    ExpectIdentity(st.LUT_R);
    SetGammaLUT(st, 200, chGreen);
    // 255·√(64/255) = √16320 = 127.75, which gives 128.
    ExpectEntries(st.LUT_G, {{0, 0}, {1, 16}, {64, 128}, {255, 255}},
                  "g=200");      // 255·√(1/255) = 15.97
    SetGammaLUT(st, 50, chBlue); // i² / 255
    // 200² / 255 = 156.9, which gives 157, and 128² / 255 = 64.25, which gives 64.
    ExpectEntries(st.LUT_B, {{0, 0}, {1, 0}, {128, 64}, {200, 157}, {255, 255}}, "g=50");
    ExpectIdentity(st.LUT_R);
}

TEST(PointOpsTablesTest, BrightnessFactorIsStoredBeforeTheProduct) {
    TEditingState st;
    SetBrightLUT(st, -127, chRed);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(st.LUT_R[i], 0);
    SetBrightLUT(st, 127, chGreen); // factor 2.0
    // With factor 2, 128 gives 256, which is limited to 255.
    ExpectEntries(st.LUT_G, {{0, 0}, {1, 2}, {100, 200}, {127, 254}, {128, 255}, {255, 255}},
                  "b=127");
    SetBrightLUT(st, 0, chBlue);
    ExpectIdentity(st.LUT_B);

    // Exact halves: most go to the even neighbour, some follow the factor's
    // rounding error (7 × 0.01 stored a little above 0.07, 1.05 below).
    SetBrightLUT(st, -118, chRed); // k = 7
    // 150 × 0.07 = 10.5, and it goes to 11 rather than the even 10.
    ExpectEntries(st.LUT_R, {{50, 4}, {150, 11}, {250, 18}, {100, 7}}, "b=-118");
    SetBrightLUT(st, 7, chRed); // k = 105
    // 30 × 1.05 = 31.5 goes down to 31, and 110 × 1.05 = 115.5 goes down to 115.
    ExpectEntries(st.LUT_R, {{10, 10}, {30, 31}, {50, 52}, {110, 115}}, "b=7");
}

TEST(PointOpsTablesTest, WideBrightnessHasNoLimit) {
    TEditingState st;
    SetBrightLUT(st, 0, chRed);
    SetBrightLUTex(st, 127, chRed);
    // 255 × 2 = 510 is kept, with no limit at 255.
    EXPECT_EQ(st.WideLUT_R[255], 510);
    EXPECT_EQ(st.WideLUT_R[100], 200);
    SetBrightLUTex(st, -118, chGreen);
    // This is the same entry as the byte table at −118: 150 × 0.07 = 10.5, which gives 11.
    EXPECT_EQ(st.WideLUT_G[150], 11);
    ExpectIdentity(st.LUT_R); // the byte tables are not touched
    EXPECT_EQ(st.WideLUT_B[200], 200);
}

TEST(PointOpsTablesTest, Shift) {
    TEditingState st;
    SetShiftLUT(st, 20, chRed);
    // The level is limited to 255 from 235 upward.
    ExpectEntries(st.LUT_R, {{0, 20}, {100, 120}, {235, 255}, {250, 255}}, "+20");
    SetShiftLUT(st, -20, chGreen);
    // Every level up to 20 maps to 0.
    ExpectEntries(st.LUT_G, {{0, 0}, {20, 0}, {21, 1}, {255, 235}}, "-20");
}

TEST(PointOpsTablesTest, Contrast) {
    TEditingState st;
    for (int c : {0, 1, -1}) {
        // The marker must be overwritten even when contrast 0 or ±1 gives identity.
        Fill(st.LUT_R, 9);
        SetContrastLUT(st, c, chRed);
        ExpectIdentity(st.LUT_R);
    }
    SetContrastLUT(st, -127, chGreen);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(st.LUT_G[i], i <= 127 ? 127 : 128) << i;
    SetContrastLUT(st, 127, chBlue); // 2i - 128 above 127, 2i - 127 below
    for (int i = 0; i < 256; ++i) {
        const int expected = i <= 63 ? 0 : i >= 192 ? 255 : i > 127 ? 2 * i - 128 : 2 * i - 127;
        ASSERT_EQ(st.LUT_B[i], expected) << i;
    }
    // p = 0.5: halves go to the even neighbour; less contrast stops at 128.
    SetContrastLUT(st, 64, chRed);
    ExpectEntries(st.LUT_R, {{129, 130}, {131, 132}, {126, 126}, {124, 122}, {0, 0}}, "c=64");
    SetContrastLUT(st, -64, chRed);
    // With c = −64: 129 gives 128.5, which goes to 128; 200 gives 128 + 72 / 2 = 164; 10 gives 127
    // − 117 / 2 = 68.5, which goes to 68.
    ExpectEntries(st.LUT_R, {{129, 128}, {200, 164}, {10, 68}, {127, 127}, {128, 128}}, "c=-64");
}

TEST(PointOpsTablesTest, BuildersLeaveTheOtherTablesAlone) {
    TEditingState st;
    SetShiftLUT(st, 20, chRed);
    SetShiftLUT(st, 20, chGreen);
    SetContrastLUT(st, -127, chBlue);
    SetBrightLUT(st, 50, chBlue);
    EXPECT_EQ(st.LUT_R[0], 20);
    EXPECT_EQ(st.LUT_G[0], 20);
    SetContrastLUT(st, -127, chRed);
    SetContrastLUT(st, -127, chGreen);
    SetContrastLUT(st, -127, chBlue);
    // The blue builders run in between left red and green unchanged, and the last contrast call
    // rewrote each table in turn.
    EXPECT_EQ(st.LUT_R[0], 127);
    EXPECT_EQ(st.LUT_G[0], 127);
    EXPECT_EQ(st.LUT_B[0], 127);
}

TEST(PointOpsTablesTest, StretchAndSupress) {
    TEditingState st;
    SetStretchLUT(st, 0, 255, chRed);
    ExpectIdentity(st.LUT_R);
    SetStretchLUT(st, 100, 100, chGreen);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(st.LUT_G[i], i < 100 ? 0 : 255) << i;
    SetStretchLUT(st, 10, 20, chBlue); // 25.5 per step
    ExpectEntries(
        st.LUT_B,
        {{0, 0}, {10, 0}, {11, 26}, {13, 76}, {15, 128}, {19, 230}, {20, 255}, {255, 255}},
        "10..20");
    SetStretchLUT(st, 200, 50, chBlue); // only the two fills, 255 last
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(st.LUT_B[i], i < 50 ? 0 : 255) << i;
    SetStretchLUT(st, -40, 400, chRed); // out-of-range ends stay inside the table
    ExpectEntries(st.LUT_R, {{0, 23}, {255, 171}}, "-40..400");

    SetSupressLUT(st, 50, 100, chGreen);
    // Levels map linearly onto 50..100. For example, 153 gives 50 + 153·50/255 = 80.
    ExpectEntries(st.LUT_G, {{0, 50}, {51, 60}, {153, 80}, {255, 100}, {1, 50}}, "50..100");
    SetSupressLUT(st, 200, 20, chGreen); // reversed: a falling ramp
    // 85 gives 200 − 85·180/255 = 140.
    ExpectEntries(st.LUT_G, {{0, 200}, {255, 20}, {85, 140}}, "200..20");
}

TEST(PointOpsTablesTest, ParametricEqualizer) {
    TEditingState st;
    Fill(st.LUT_R, 1);
    Fill(st.LUT_G, 2);
    Fill(st.LUT_B, 3);
    SetEqLUT(st, 127, 63, chRed, 0);
    // Gain 0 leaves all three tables as identity, even though only red was named.
    ExpectIdentity(st.LUT_R);
    ExpectIdentity(st.LUT_G);
    ExpectIdentity(st.LUT_B);

    // Centre 0, band 127: lo = -127, amplitude 254; only indices 0..127 of the bump exist.
    SetEqLUT(st, 0, 127, chGreen, 127);
    ExpectEntries(st.LUT_G,
                  {{0, 253}, {127, 127}, {128, 128}, {255, 255}, {63, 190}, {42, 231}, {100, 127}},
                  "centre 0");
    // sin(π/6) = 1/2 exactly: amplitude 32 gives 16, whose square reaches 1 after div 255.
    SetEqLUT(st, 100, 9, chBlue, 23);
    ExpectEntries(st.LUT_B, {{91, 91}, {94, 95}, {100, 104}, {106, 107}, {109, 109}, {90, 90}},
                  "bump");
    SetEqLUT(st, 100, 9, chBlue, -23);
    ExpectEntries(st.LUT_B, {{94, 93}, {100, 96}, {0, 0}}, "cut");
}

TEST(PointOpsTablesTest, MidToneAndRemaps) {
    TEditingState st;
    Fill(st.LUT_G, 7);
    SetMidToneLUT(st, 200);
    // Only 0..127 are rewritten. Entries from 128 up keep the marker 7.
    ExpectEntries(st.LUT_G, {{0, 0}, {32, 64}, {127, 127}, {128, 7}, {255, 7}}, "midtone");
    ExpectIdentity(st.LUT_R);

    Fill(st.LUT_R, 7);
    SetLoRemap(st, 50, 100, chRed);
    // 50..100 is stretched onto 0..100, so 60 gives 20. Entries from 100 up keep the marker.
    ExpectEntries(st.LUT_R, {{0, 0}, {50, 0}, {60, 20}, {99, 98}, {100, 7}}, "lo 50..100");
    SetLoRemap(st, 10, 30, chRed); // 1.5 per step
    // With halves to even: 11 gives 1.5, which becomes 2; 13 gives 4.5, which becomes 4; 15 gives
    // 7.5, which becomes 8.
    ExpectEntries(st.LUT_R, {{11, 2}, {13, 4}, {15, 8}}, "lo 10..30");

    Fill(st.LUT_B, 7);
    SetHiRemap(st, 200, 100, chBlue);
    // 100..200 maps onto 100..255, 1.55 per step. So 110 gives 115.5, which becomes 116, and 130
    // gives 146.5, which becomes 146.
    ExpectEntries(st.LUT_B,
                  {{99, 7}, {100, 100}, {110, 116}, {130, 146}, {150, 178}, {200, 255}, {255, 255}},
                  "hi 100..200");
}

TEST(PointOpsTablesTest, ExtremeParametersFinishWithinTheTables) {
    // Out-of-range values (as a hand-edited batch line could carry) neither
    // overflow nor run long: only entries inside the table are computed.
    const int extremes[] = {INT_MIN, -1000000, -128, 0, 256, 1000000, INT_MAX};
    TEditingState st;
    for (int a : extremes)
        for (int b : extremes) {
            SetGammaLUT(st, a, chRed);
            SetBrightLUT(st, a, chGreen);
            SetBrightLUTex(st, a, chBlue);
            SetShiftLUT(st, a, chRed);
            SetContrastLUT(st, a, chGreen);
            SetStretchLUT(st, a, b, chBlue);
            SetSupressLUT(st, a, b, chRed);
            SetEqLUT(st, a, b, chGreen, a);
            SetEqLUT(st, 128, b, chGreen, a);
            SetMidToneLUT(st, a);
            SetLoRemap(st, a, b, chBlue);
            SetHiRemap(st, a, b, chRed);
            SetGammaLUT(st, 100, a); // no such channel: nothing happens
        }
    SetBrightLUTex(st, INT_MAX, chBlue);
    EXPECT_EQ(st.WideLUT_B[0], 0);
    // The wide table stops at 65535 instead of overflowing, while 0 stays 0.
    EXPECT_EQ(st.WideLUT_B[255], 65535);
    SetStretchLUT(st, INT_MIN, INT_MAX, chRed); // a nearly flat middle
    ExpectEntries(st.LUT_R, {{0, 128}, {255, 128}}, "full int range");
}

} // namespace
} // namespace lumora
