// The environment expansion and the profile-file reader on Windows, where the platform does both.
#include "TempDirTest.h"
#include "os/Os.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace rivanome::os
{
namespace
{

TEST(OsSysWin32, ExpandEnvironmentNative_NoLengthLimit)
{
    const std::wstring longValue(3000, L'x');
    // The variable is set in upper case and asked for in lower case by the first case, so one
    // input covers both the length and the letter case.
    test::SetEnvVar(L"RIVANOME_LUNGO", longValue);
    test::SetEnvVar(L"RIVANOME_A", L"a");
    struct Case
    {
        std::wstring input;
        std::wstring expected;
        const char* what;
    };
    // In the second case each defined name becomes a, giving aa. The undefined name keeps both its
    // percent signs, and the sign after 50 has no partner, so it stays as plain text.
    const Case cases[] = {
        {L"<%rivanome_lungo%>", L"<" + longValue + L">", "beyond 2048 characters, name in any case"},
        {L"%RIVANOME_A%%RIVANOME_A%\\%RIVANOME_NONESISTE%\\50%", L"aa\\%RIVANOME_NONESISTE%\\50%",
         "undefined names and a lone % stay"},
        {L"", L"", "empty text"},
    };
    ASSERT_TRUE(HasNativeEnvironmentExpansion());
    for (const Case& c : cases) {
        // A failed EXPECT does not leave the function, so the remaining cases and the removal of
        // the variables still run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExpandEnvironmentNative(c.input), c.expected);
    }
    test::UnsetEnvVar(L"RIVANOME_LUNGO");
    test::UnsetEnvVar(L"RIVANOME_A");
}

// The lines come as the profile functions give them; IniFile's tests show that they are parsed by the
// same rules as a file read directly.
class OsProfileWin32 : public test::TempDirTest
{
protected:
    std::vector<std::wstring> Read(std::wstring_view relative, std::wstring_view section = L"lumetra_connect") const
    {
        // EXPECT is used because the fatal ASSERT macros need a function that returns void.
        EXPECT_TRUE(HasProfileFunctions());
        return ReadProfileSectionLines(PathOf(relative), section);
    }
};

TEST_F(OsProfileWin32, ReadProfileSectionLines_OnlyTheSectionWholeAndUncut)
{
    // The section is written in upper case and asked for in lower case. The neighbouring sections
    // reuse the keys Voce0 and Voce1 with wrong values, so reading past either boundary would
    // change the lines found.
    std::string content = "[altra]\r\nVoce0=sbagliata\r\n[LUMETRA_CONNECT]\r\nLungo=" + std::string(5000, 'v') + "\r\n";
    for (int i = 0; i < 3000; ++i)
        content += "Voce" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    content += "[dopo]\r\nVoce1=sbagliata\r\n";
    WriteFile(L"grande.ini", content);
    const std::vector<std::wstring> lines = Read(L"grande.ini");
    // One long line and 3000 numbered ones make 3001, roughly 45000 characters in all. The last
    // index holding Voce2999 shows that file order is kept and nothing is cut off.
    ASSERT_EQ(lines.size(), 3001u);
    EXPECT_EQ(lines[0], L"Lungo=" + std::wstring(5000, L'v'));
    EXPECT_EQ(lines[3000], L"Voce2999=2999");
    // A missing section and a missing file both give an empty list, so a caller cannot tell them
    // apart by the result.
    EXPECT_EQ(Read(L"grande.ini", L"manca"), std::vector<std::wstring>{});
    EXPECT_EQ(Read(L"manca.ini"), std::vector<std::wstring>{});
}

TEST_F(OsProfileWin32, ReadProfileSectionLines_Utf16WithByteOrderMark)
{
    const std::wstring text = L"\uFEFF[lumetra_connect]\r\nCartella=C:\\Perché\r\n";
    std::string bytes;
    for (wchar_t c : text) {
        // The low byte goes first, so the mark U+FEFF is stored as FF FE, which announces
        // little-endian UTF-16, and é (U+00E9) as E9 00. Two bytes are enough because wchar_t has
        // 16 bits on Windows.
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    WriteFile(L"utf16.ini", bytes);
    // The section header directly follows the mark, so it is found only if the mark is not taken
    // as part of that line.
    EXPECT_EQ(Read(L"utf16.ini"), std::vector<std::wstring>{L"Cartella=C:\\Perché"});
}

} // namespace
} // namespace rivanome::os
