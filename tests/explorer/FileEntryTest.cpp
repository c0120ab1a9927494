/*
 * Checks the fixed-size binary record of FileEntry and the store that holds such records. Encode
 * writes length-prefixed strings and little-endian numbers at fixed offsets, Decode reads them
 * back, and overlong strings are cut to fit their fields. The DOS date packer and the store's
 * growth, bounds checks and in-place field writes are tested with worked values.
 */
#include "explorer/FileEntry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace lumora {
namespace {

TEST(FileEntryTest, FieldsSitAtTheirOffsetsAndSurviveARoundTrip) {
    FileEntry e;
    e.DisplayName = "Trip 001.jpg";
    e.SourcePath = "/media";
    e.ExtSuffix = ".JPG";
    e.SortPrefix = " ";
    e.ThumbState = tsDone;
    e.IconIndex = -7;
    e.SetSize(0x123456789ull);
    e.DosDateTime = 0x5A8B6C2Du;
    e.TimeOfDayMs = 86399999;
    e.GoneMark = -1;
    // The buffer is filled with 0xEE so the bytes Encode writes can be told from bytes it leaves
    // alone.
    std::vector<uint8_t> record(FileEntry::RecordSize, 0xEE);
    e.Encode(record.data());

    // Each string is a length byte followed by its characters: the display name at 0, the source
    // path at 256 (6 for "/media"), the suffix at 298 (4 for ".JPG") and the sort prefix at 311.
    EXPECT_EQ(record[0], 12);
    EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 13), "Trip 001.jpg");
    EXPECT_EQ(record[256], 6);
    EXPECT_EQ(record[298], 4);
    EXPECT_EQ(record[299], '.');
    EXPECT_EQ(record[311], 1);
    EXPECT_EQ(record[312], ' ');
    EXPECT_EQ(record[314], 100);
    EXPECT_EQ(record[315], 0);
    // -7 as a little-endian 16-bit value gives F9 FF.
    EXPECT_EQ(record[316], 0xF9);
    EXPECT_EQ(record[317], 0xFF);
    EXPECT_EQ(record[318], 0x01); // high half of the size
    EXPECT_EQ(record[324], 0x89); // low half, little-endian
    EXPECT_EQ(record[327], 0x23);
    // The DOS date-time follows the size, also little-endian, from its low byte 0x2D to its high
    // byte 0x5A.
    EXPECT_EQ(record[328], 0x2D);
    EXPECT_EQ(record[331], 0x5A);
    EXPECT_EQ(record[336], 0xFF);
    // GoneMark -1 is stored as FF FF.
    EXPECT_EQ(record[337], 0xFF);
    // This byte ends up zero despite the 0xEE fill.
    EXPECT_EQ(record[339], 0);

    FileEntry back = FileEntry::Decode(record.data());
    EXPECT_EQ(back.DisplayName, e.DisplayName);
    EXPECT_EQ(back.SourcePath, e.SourcePath);
    EXPECT_EQ(back.RealName(), "Trip 001.jpg.JPG");
    EXPECT_EQ(back.SortPrefix, " ");
    EXPECT_EQ(back.ThumbState, tsDone);
    EXPECT_EQ(back.IconIndex, -7);
    EXPECT_EQ(back.Size(), 0x123456789ull);
    // FileSize holds only the low 32 bits of the 64-bit size: 0x23456789 out of 0x123456789.
    EXPECT_EQ(back.FileSize, 0x23456789u);
    EXPECT_EQ(back.DosDateTime, 0x5A8B6C2Du);
    EXPECT_EQ(back.TimeOfDayMs, 86399999u);
    EXPECT_EQ(back.GoneMark, -1);
}

TEST(FileEntryTest, OverlongStringsAreCutToTheirFields) {
    FileEntry e;
    e.DisplayName = std::string(300, 'n');
    e.SourcePath = std::string(50, 's');
    e.ExtSuffix = ".ABCDEFGHIJKLMNOP";
    e.SortPrefix = "   ";
    std::vector<uint8_t> record(FileEntry::RecordSize);
    e.Encode(record.data());
    FileEntry back = FileEntry::Decode(record.data());
    // From the offsets above: 255 name characters fit before offset 256, 41 path characters fit
    // from 257 to 297, 12 suffix characters from 299 to 310, and 2 prefix characters at 312 and
    // 313.
    EXPECT_EQ(back.DisplayName, std::string(255, 'n'));
    EXPECT_EQ(back.SourcePath, std::string(41, 's'));
    EXPECT_EQ(back.ExtSuffix, ".ABCDEFGHIJK");
    EXPECT_EQ(back.SortPrefix, "  ");
}

TEST(FileEntryTest, DosDateTimePacksDateHighAndTwoSecondStepsLow) {
    // 2024-03-15 13:45:31 -> date (44<<9 | 3<<5 | 15), time (13<<11 | 45<<5 | 15)
    EXPECT_EQ(PackDosDateTime(2024, 3, 15, 13, 45, 31),
              (uint32_t((44 << 9) | (3 << 5) | 15) << 16) | uint32_t((13 << 11) | (45 << 5) | 15));
    // 1980-01-01 at midnight is year 0, month 1, day 1: date 0x0021 in the high half and time 0.
    EXPECT_EQ(PackDosDateTime(1980, 1, 1, 0, 0, 0), 0x00210000u);
    // Dates before 1980 or from 2100 on give 0; the last moment of 2099 still packs.
    EXPECT_EQ(PackDosDateTime(1979, 12, 31, 23, 59, 59), 0u);
    EXPECT_EQ(PackDosDateTime(2100, 1, 1, 0, 0, 0), 0u);
    EXPECT_NE(PackDosDateTime(2099, 12, 31, 23, 59, 59), 0u);
}

TEST(FileEntryStoreTest, GrowsToTwiceTheNeededCountAndKeepsRecords) {
    FileEntryStore store;
    // The 2049 adds exceed the initial 2048 records, and the store grows to twice the needed
    // count, 4098.
    EXPECT_EQ(store.Capacity(), 2048u);
    for (int i = 0; i < 2049; ++i) {
        FileEntry e;
        e.DisplayName = "f" + std::to_string(i);
        e.SetSize(uint64_t(i) + 1);
        EXPECT_EQ(store.Add(e), uint32_t(i));
    }
    EXPECT_EQ(store.Capacity(), 4098u);
    EXPECT_EQ(store.Read(0).DisplayName, "f0");
    EXPECT_EQ(store.Read(2048).Size(), 2049u);
    EXPECT_EQ(store.DisplayNameOf(1234), "f1234");

    // Clear drops the records but keeps the capacity; Reserve only grows, and when it does it
    // takes twice the request, so 5000 becomes 10000.
    store.Clear();
    store.Reserve(3000); // enough room already: unchanged
    EXPECT_EQ(store.Capacity(), 4098u);
    store.Reserve(5000);
    EXPECT_EQ(store.Capacity(), 10000u);
    EXPECT_EQ(store.Count(), 0u);
    // Reading past Count throws even though capacity remains.
    EXPECT_THROW(store.Read(0), std::out_of_range);
}

TEST(FileEntryStoreTest, FieldAccessWritesInPlace) {
    FileEntryStore store;
    FileEntry folder;
    folder.DisplayName = "sub";
    folder.ThumbState = tsFolder;
    store.Add(folder);
    store.Add(FileEntry{});
    // A record counts as a folder by its tsFolder thumb state.
    EXPECT_TRUE(store.IsFolder(0));
    EXPECT_FALSE(store.IsFolder(1));
    store.SetThumbState(1, tsTooLarge);
    store.SetGoneMark(1, -1);
    FileEntry back = store.Read(1);
    EXPECT_EQ(back.ThumbState, tsTooLarge);
    EXPECT_EQ(back.GoneMark, -1);
    EXPECT_THROW(store.SetThumbState(2, tsDone), std::out_of_range);
    // Asking for more than MaxRecords throws length_error instead of growing.
    EXPECT_THROW(store.Reserve(FileEntryStore::MaxRecords + 1), std::length_error);
}

} // namespace
} // namespace lumora
