/*
 * Pins the values of the shared tables and name lists: entry counts, selected entries and keys
 * that have to stay absent. The tests read the constants directly and change none of them, so
 * their order does not matter. A change to a table that is intended needs the matching numbers
 * changed here.
 */
#include "app/foundation/HLXSharedConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/text/Text.h"

namespace {

TEST(SharedConstants, OutputSizesHaveNoIdentifierSeven) {
  EXPECT_EQ(OutputSizeById.size(), 11u);
  // The table is looked up by key, not by position: 7 is absent while 9 is present, so counting
  // through the identifiers meets a gap.
  EXPECT_EQ(OutputSizeById.count(7), 0u);
  EXPECT_EQ(OutputSizeById.at(1), (HLXOutputSize{8192, 4096}));
  EXPECT_EQ(OutputSizeById.at(9), (HLXOutputSize{16384, 8192}));
  EXPECT_EQ(OutputSizeById.find(7), OutputSizeById.end());
}

TEST(SharedConstants, FileNameRules) {
  // ASSERT ends the test on a wrong size, since front() and back() on an empty list would be
  // undefined.
  ASSERT_EQ(ReservedDeviceNames.size(), 24u);
  EXPECT_EQ(ReservedDeviceNames.front(), u"AUX");
  EXPECT_EQ(ReservedDeviceNames.back(), u"PRN");
  ASSERT_EQ(RefusedFileNameCharacters.size(), 8u);
  EXPECT_EQ(std::count(RefusedFileNameCharacters.begin(), RefusedFileNameCharacters.end(), u"\""), 0);
  EXPECT_EQ(RefusedFileNameCharacters[6], u"\\");
}

TEST(SharedConstants, FormatNamesAndTexts) {
  EXPECT_EQ(FileFormatNames.size(), 13u);
  EXPECT_EQ(FileFormatNames.at(-1), u"FileFormat_None");
  EXPECT_EQ(FileFormatNames.at(11), u"FileFormat_HEVC_420_LUT");
  // The keys start at -1, so the 13 entries are just enough for -1 to 11, and 12 lies past the
  // end.
  EXPECT_EQ(FileFormatNames.count(12), 0u);
  ASSERT_EQ(LoadingTexts.size(), 5u);
  // The texts share one length, trailing spaces included: "Loading" is 7, four times " ." is 8,
  // and the last space makes 16.
  for (const auto& text : LoadingTexts) EXPECT_EQ(text.size(), 16u);
  EXPECT_EQ(LoadingTexts[4], u"Loading . . . . ");
  EXPECT_EQ(ExtensionRUDA4, u".vr.MP4");
  EXPECT_EQ(ExtensionPIMP4, u".pi.MP4");
  EXPECT_EQ(MetaDataPropertyList0.size(), 23u);
  EXPECT_EQ(MetaDataPropertyList1.size(), 9u);
  EXPECT_EQ(MetaDataPropertyList0[13], (std::pair<std::uint32_t, std::uint32_t>{0x81000002, 9013}));
  EXPECT_GT(PerformanceFrequency, 0);
}

TEST(SharedConstants, SideCarNamesInTheirOrder) {
  EXPECT_EQ(SideCarXmlNames.size(), 72u);
  // A null entry ends the test here, before names are read through their pointers below.
  for (const auto& name : SideCarXmlNames) ASSERT_TRUE(name);
  auto text = [](SideCarXmlName n) { return hlx::text::Utf16ToUtf8(SideCarXmlNameText(n)->View()); };
  EXPECT_EQ(text(SideCarXmlName::Manufacturer), "Manufacturer");
  EXPECT_EQ(text(SideCarXmlName::Declaration), "version=\"1.0\"");
  EXPECT_EQ(text(SideCarXmlName::VersionNumber), "1.0");
  EXPECT_EQ(text(SideCarXmlName::Status4), "Status");
  EXPECT_EQ(text(SideCarXmlName::STAB_Status), "STAB_Status");
  EXPECT_EQ(text(SideCarXmlName::LensMask3DSBS), "LensMask3DSBS");
  // Twice-used texts are separate objects.
  EXPECT_NE(SideCarXmlNameText(SideCarXmlName::Status).Get(), SideCarXmlNameText(SideCarXmlName::Status2).Get());
}

TEST(SharedConstants, ViewControlLookupIsChecked) {
  EXPECT_EQ(ViewControlStateTable.at(2), 2);
  // at() checks the index and throws, where operator[] would read past the table.
  EXPECT_THROW(ViewControlStateTable.at(3), std::out_of_range);
  EXPECT_EQ(MovieExportSizeTexts2[0], u"8192x8192");
}

}  // namespace
