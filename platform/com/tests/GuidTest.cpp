/*
 * Checks the conversion between GUID values and their text in both directions, and the malformed
 * texts that the parser must refuse.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

using namespace hlx::com;

namespace {

TEST(Guid, TextFormRoundTripsInUpperCase) {
  // Being constexpr, this parses the lower-case text at compile time.
  constexpr GUID g = MakeGuid("{a2bb33d0-2d58-4da0-b800-0a437e9a11db}");
  EXPECT_EQ(g.Data1, 0xA2BB33D0u);
  EXPECT_EQ(g.Data2, 0x2D58u);
  EXPECT_EQ(g.Data3, 0x4DA0u);
  // Data4 keeps the byte order of the text: group B800 gives bytes B8 and 00, and the last group
  // fills the other six, ending in DB.
  EXPECT_EQ(g.Data4[0], 0xB8u);
  EXPECT_EQ(g.Data4[7], 0xDBu);
  EXPECT_EQ(GuidToString(g), "{A2BB33D0-2D58-4DA0-B800-0A437E9A11DB}");
  EXPECT_EQ(GuidToString16(g), u"{A2BB33D0-2D58-4DA0-B800-0A437E9A11DB}");
  EXPECT_EQ(GuidFromString(GuidToString(g)), g);
  // The braces are optional when reading.
  EXPECT_EQ(GuidFromString("A2BB33D0-2D58-4DA0-B800-0A437E9A11DB"), g);
  EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, MalformedTextIsRefused) {
  // In order: empty, one digit short, one character too many, a plus for a hyphen, a non-hex
  // digit, and parentheses for braces.
  for (const char* text : {"", "{A2BB33D0-2D58-4DA0-B800-0A437E9A11D}", "{A2BB33D0-2D58-4DA0-B800-0A437E9A11DBX}",
                           "{A2BB33D0+2D58-4DA0-B800-0A437E9A11DB}", "{G2BB33D0-2D58-4DA0-B800-0A437E9A11DB}",
                           "(A2BB33D0-2D58-4DA0-B800-0A437E9A11DB)"}) {
    EXPECT_FALSE(GuidFromString(text)) << text;
  }
}

}  // namespace
