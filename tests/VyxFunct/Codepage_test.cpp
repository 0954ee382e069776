#include "VyxFunct/Codepage.h"

#include <gtest/gtest.h>

namespace rivanome::vyx
{
namespace
{

TEST(Cp1252, OneCharacterPerByte)
{
    EXPECT_EQ(Cp1252ToWide("a\x80\x9F\xE0\xFF"), L"a\u20AC\u0178\u00E0\u00FF");
    // UTF-8 is not decoded: the two bytes of a-grave give two characters.
    EXPECT_EQ(Cp1252ToWide("\xC3\xA0"), L"\u00C3\u00A0");
    EXPECT_EQ(Cp1252Char(0x81), L'\u0081');
    EXPECT_EQ(WideToCp1252(L"\u20AC\u00E0x\u4E00"), "\x80\xE0x?");
}

} // namespace
} // namespace rivanome::vyx
