#include "editing/EditCommands.h"
#include "editing/CorrectionTestImages.h"
#include "editing/FilterTestImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace lumora {
namespace {

using test::PaintImage;
using test::Rgb;

TEST(EditCommands, TableHangsTogether) {
    std::set<std::string> menus;
    for (const TEditMenu& m : EditMenus()) {
        EXPECT_TRUE(menus.insert(m.Name).second) << m.Name;
        if (m.Parent[0]) {
            EXPECT_TRUE(menus.count(m.Parent)) << m.Name << " before its parent";
        }
    }
    std::set<std::string> names;
    std::set<int> kinds;
    for (const TEditCommand& c : EditCommands()) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(names.insert(c.Name).second);
        EXPECT_TRUE(menus.count(c.Menu));
        EXPECT_EQ(FindEditCommand(c.Name), &c);
        if (c.Ask == TEditAsk::Filter) {
            EXPECT_TRUE(kinds.insert(c.Kind).second) << "kind " << c.Kind << " twice";
            EXPECT_NE(c.Title[0], '\0');
        }
        EXPECT_EQ(c.Ask == TEditAsk::None, c.SliderCount == 0);
        for (int i = 0; i < c.SliderCount; ++i) {
            const TEditSlider& s = c.Sliders[i];
            EXPECT_LE(s.Min, s.Position);
            EXPECT_LE(s.Position, s.Max);
            EXPECT_GT(s.LargeStep, 0);
        }
        // Commands without values record a whole line; a command recording
        // its values names the word only.
        if (c.Ask == TEditAsk::None && c.Record[0]) {
            EXPECT_EQ(std::string(c.Record).find('='), std::string::npos);
        }
    }
    EXPECT_EQ(FindEditCommand("mnuNoSuchThing"), nullptr);
}

// Texts built from pieces keep the pieces' blanks.
TEST(EditCommands, DialogTitlesAndBusyTexts) {
    const struct {
        const char* Name;
        int Kind;
        const char* Title;
        const char* Busy;
    } rows[] = {
        {"mnuGamma1", 101, "Adjust Gamma (1/100)", "Gamma ..."},
        {"mnuGammaSaturation1", 103, "Saturation  Gamma (1/100)", "Gamma ..."},
        {"mnuShiftRGB1", 112, "Adjust Brightness (by Shifting)",
         "Adjusting  Brightness (by Shifting) ..."},
        {"mnuContrastRGB1", 120, "Adjust Contrast", "Adjusting  Contrast ..."},
        {"mnuParametricEQblu1", 143, "Parametric Equalizer [Blue channel]", "Parametric EQ ..."},
        {"mnuStat_Lit1", 415, "Normalize Map (Lighting)", "Remapping ..."},
        {"mnuClean", 231, "Set Cleaning Mask effect to", "Cleaning mask ..."},
        {"mnuUnsharpMask1", 230, "Set UnSharp Mask effect to", "Unsharp mask ..."},
        {"mnuMapBlu1", 403, "Limit Intensities (Blue)", "Limiting ..."},
    };
    for (const auto& r : rows) {
        const TEditCommand* c = FindEditCommand(r.Name);
        ASSERT_NE(c, nullptr) << r.Name;
        EXPECT_EQ(c->Kind, r.Kind) << r.Name;
        EXPECT_STREQ(c->Title, r.Title);
        EXPECT_STREQ(c->BusyText, r.Busy);
    }
}

std::unique_ptr<TDibGraphic> Ramp() {
    // Grey levels 20..219 in equal numbers (64 pixels each), blue a notch lower.
    return PaintImage(200, 64, [](int x, int) { return Rgb{x + 20, x + 20, x + 10}; });
}

TEST(EditSession, StartsComeFromTheRememberedValues) {
    TEditingState state;
    THistogramSet hist;
    TEditSession session(state, hist);
    auto image = Ramp();
    const TEditCommand& unsharp = *FindEditCommand("mnuUnsharpMask1");
    TEditSetup setup = session.Setup(unsharp, *image);
    EXPECT_EQ(setup.Sliders[0].Position, 160);
    EXPECT_EQ(setup.Sliders[1].Position, 48);
    state.V1 = 90;
    state.V2 = 33;
    session.Apply(unsharp, *image);
    setup = session.Setup(unsharp, *image);
    EXPECT_EQ(setup.Sliders[0].Position, 90);
    EXPECT_EQ(setup.Sliders[1].Position, 33);
    // Each command keeps its own.
    EXPECT_EQ(session.Setup(*FindEditCommand("mnuClean"), *image).Sliders[1].Position, 64);

    // Mosaic starts at its minimum until used; Posterize and White balance
    // start where they were last left (3 and 0 at first).
    EXPECT_EQ(session.Setup(*FindEditCommand("mnuMosaic1"), *image).Sliders[0].Position, 2);
    const TEditCommand& posterize = *FindEditCommand("mnuPosterize");
    EXPECT_EQ(session.Setup(posterize, *image).Sliders[0].Position, 3);
    state.V1 = state.V2 = state.V3 = 5;
    EXPECT_EQ(session.Apply(posterize, *image).Recorded, "POSTERIZE=5");
    EXPECT_EQ(session.Setup(posterize, *image).Sliders[0].Position, 5);
    const TEditCommand& interlace = *FindEditCommand("mnuInterLace1");
    setup = session.Setup(interlace, *image);
    EXPECT_EQ(setup.Sliders[0].Position, 99);
    EXPECT_EQ(setup.Sliders[1].Position, 1);
}

TEST(EditSession, StartsMeasuredFromThePicture) {
    TEditingState state;
    THistogramSet hist;
    TEditSession session(state, hist);
    auto image = Ramp();
    // Enhance: the first and last grey levels with four full bins in a row.
    TEditSetup setup = session.Setup(*FindEditCommand("mnuEnhanceGlobal1"), *image);
    EXPECT_EQ(setup.Sliders[0].Position, 19); // grey of (20, 20, 10)
    EXPECT_EQ(setup.SliderCount, 2);
    setup = session.Setup(*FindEditCommand("mnuEnhanceHighlights1"), *image);
    EXPECT_EQ(setup.Sliders[2].Position, setup.Sliders[0].Position);
    EXPECT_GT(setup.Sliders[0].Position, 200);
    // Zero: minus the first level of each channel holding more than 48 pixels.
    setup = session.Setup(*FindEditCommand("mnuZero1"), *image);
    EXPECT_EQ(setup.Sliders[0].Position, -20);
    EXPECT_EQ(setup.Sliders[2].Position, -10);
    // Map: the measured mean and spread of the channel.
    setup = session.Setup(*FindEditCommand("mnuStat_Blu1"), *image);
    EXPECT_EQ(setup.Sliders[0].Position, 110); // blue 10..209: mean 109.5, to even
    EXPECT_EQ(setup.Sliders[1].Position, 58);  // sd of 200 equal steps: 57.7
    // RGB map starts at 128 and 64 whatever the picture.
    setup = session.Setup(*FindEditCommand("mnuStat_RGB"), *image);
    EXPECT_EQ(setup.Sliders[0].Position, 128);
    EXPECT_EQ(setup.Sliders[1].Position, 64);
    // White balance shows the white reference.
    setup = session.Setup(*FindEditCommand("mnuWhiteBalance1"), *image);
    EXPECT_TRUE(setup.HasColor);
    EXPECT_EQ(setup.Color.R, session.White().R);
}

TEST(EditSession, CompositingCommandsNeedAMatchingBuffer) {
    TEditingState state;
    THistogramSet hist;
    TEditSession session(state, hist);
    auto image = Ramp();
    auto before = Ramp();
    for (const char* name : {"mnuMultiply1", "mnuSubtract", "mnuAverage1", "mnuInterLace1",
                             "mnuMaskEdges1", "mnuSwap1"}) {
        SCOPED_TRACE(name);
        const TEditCommand& c = *FindEditCommand(name);
        session.Setup(c, *image);
        state.V1 = 50;
        state.V2 = 1;
        const TEditOutcome out = session.Apply(c, *image);
        EXPECT_FALSE(out.Changed);
        EXPECT_EQ(out.Recorded, "");
        EXPECT_EQ(0, std::memcmp(image->Bits(), before->Bits(), image->ImageSize()));
        const bool warns = std::string(name) == "mnuSubtract" ||
                           std::string(name) == "mnuAverage1" ||
                           std::string(name) == "mnuInterLace1";
        EXPECT_EQ(out.Warning.empty(), !warns);
    }
    // Duplicate fills the buffer; Swap then exchanges.
    const TEditOutcome dup = session.Apply(*FindEditCommand("mnuDuplicate1"), *image);
    EXPECT_EQ(dup.Recorded, "DUPLICATE");
    EXPECT_EQ(dup.Status, "Duplicated.");
    EXPECT_FALSE(dup.Changed);
    ASSERT_TRUE(state.Buffer);
    EXPECT_EQ(session.Apply(*FindEditCommand("mnuSwap1"), *image).Recorded, "SWAP");
}

// Writing the result into a second raster gives the pixels the command gives
// in place, leaves the picture before alone, and fills every byte of the
// second raster, whatever it held: for the commands that write across and
// for one that starts from a copy, on pictures with and without row
// padding, too small for the filters' frames, and large enough for the
// two-byte tables.
TEST(EditSession, WritingIntoAnotherRasterGivesThePixelsOfInPlace) {
    std::vector<const TEditCommand*> commands;
    for (const TEditCommand& c : EditCommands())
        if (TEditSession::WritesInto(c)) commands.push_back(&c);
    ASSERT_GE(commands.size(), 4u);
    commands.push_back(FindEditCommand("mnuUnsharpMask1"));
    const struct { int width, height; } sizes[] = {{2, 3}, {7, 5}, {40, 33}, {301, 220}};
    for (const auto& size : sizes) {
        const test::TBytes bytes = test::PhotoLikeBytes(size.width, size.height, 5);
        for (const TEditCommand* command : commands) {
            SCOPED_TRACE(std::string(command->Name) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            TEditingState state;
            THistogramSet hist;
            TEditSession session(state, hist);
            auto values = [&] {
                for (int i = 0; i < 3; ++i) {
                    const TEditSlider& s = command->Sliders[i < command->SliderCount ? i : 0];
                    (i == 0   ? state.V1
                     : i == 1 ? state.V2
                              : state.V3) = s.Min + (s.Max - s.Min) / (3 + i);
                }
            };
            auto inPlace = test::FromBytes(bytes);
            values();
            session.Apply(*command, *inPlace);

            const auto before = test::FromBytes(bytes);
            TDibGraphic into;
            into.NewImage(size.width, size.height, ifRGB24);
            std::memset(into.Bits(), 0xCD, into.ImageSize());
            values();
            session.Apply(*command, *before, into);
            EXPECT_EQ(test::ToBytes(into), test::ToBytes(*inPlace));
            EXPECT_EQ(test::ToBytes(*before), bytes);
        }
    }
    // Rasters of different sizes are refused before anything is written.
    const auto before = test::FromBytes(test::PhotoLikeBytes(8, 8, 1));
    TDibGraphic other;
    other.NewImage(8, 9, ifRGB24);
    TEditingState state;
    THistogramSet hist;
    TEditSession session(state, hist);
    EXPECT_THROW(session.Apply(*commands.front(), *before, other), std::invalid_argument);
}

} // namespace
} // namespace lumora
