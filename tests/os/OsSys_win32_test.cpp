// The environment expansion and the profile-file reader on Windows, where the platform does both.
#include "TempDirTest.h"
#include "os/Os.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace rivanome::os
{
namespace
{

using TEntries = std::vector<std::pair<std::wstring, std::wstring>>;

constexpr std::size_t kMaxValue = 2047;

TEST(OsSysWin32, ExpandEnvironmentNative_NoLengthLimit)
{
    const std::wstring longValue(3000, L'x');
    test::SetEnvVar(L"RIVANOME_LUNGO", longValue);
    test::SetEnvVar(L"RIVANOME_A", L"a");
    struct Case
    {
        std::wstring input;
        std::wstring expected;
        const char* what;
    };
    const Case cases[] = {
        {L"<%rivanome_lungo%>", L"<" + longValue + L">", "beyond 2048 characters, name in any case"},
        {L"%RIVANOME_A%%RIVANOME_A%\\%RIVANOME_NONESISTE%\\50%", L"aa\\%RIVANOME_NONESISTE%\\50%",
         "undefined names and a lone % stay"},
        {L"", L"", "empty text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring result = L"stale";
        EXPECT_TRUE(ExpandEnvironmentNative(c.input, result));
        EXPECT_EQ(result, c.expected);
    }
    test::UnsetEnvVar(L"RIVANOME_LUNGO");
    test::UnsetEnvVar(L"RIVANOME_A");
}

class OsProfileWin32 : public test::TempDirTest
{
protected:
    TEntries Read(std::wstring_view relative, std::wstring_view section = L"lumetra_connect") const
    {
        TEntries entries = {{L"stale", L"stale"}};
        EXPECT_TRUE(ReadProfileSection(PathOf(relative), section, kMaxValue, entries));
        return entries;
    }
};

TEST_F(OsProfileWin32, ReadProfileSection_FollowsTheProfileRules)
{
    WriteFile(L"conf.ini", "; commento=no\r\n"
                           "[altra]\r\nNome=sbagliato\r\n"
                           "[LUMETRA_CONNECT]\r\n"
                           "  Nome  =  valore  \r\n"
                           "; Nome=commento\r\n"
                           "Doppie=\"  tra virgolette  \"\r\n"
                           "Semplici='x'\r\n"
                           "Spaiate=\"x'\r\n"
                           "SenzaUguale\r\n"
                           "NOME=secondo\r\n"
                           "Vuoto=\r\n"
                           "Uguali=a=b\r\n"
                           "[dopo]\r\nAltro=1\r\n");
    EXPECT_EQ(Read(L"conf.ini"), (TEntries{{L"Nome", L"valore"},
                                           {L"Doppie", L"  tra virgolette  "},
                                           {L"Semplici", L"x"},
                                           {L"Spaiate", L"\"x'"},
                                           {L"NOME", L"valore"},
                                           {L"Vuoto", L""},
                                           {L"Uguali", L"a=b"}}));
    EXPECT_EQ(Read(L"conf.ini", L"manca"), TEntries{});
    EXPECT_EQ(Read(L"manca.ini"), TEntries{});
}

TEST_F(OsProfileWin32, ReadProfileSection_LargeSectionWholeAndLongValuesCut)
{
    std::string content = "[lumetra_connect]\r\nLungo=" + std::string(5000, 'v') + "\r\n";
    TEntries expected = {{L"Lungo", std::wstring(kMaxValue, L'v')}};
    for (int i = 0; i < 3000; ++i) {
        content += "Voce" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
        expected.emplace_back(L"Voce" + std::to_wstring(i), std::to_wstring(i));
    }
    WriteFile(L"grande.ini", content);
    EXPECT_EQ(Read(L"grande.ini"), expected);
}

TEST_F(OsProfileWin32, ReadProfileSection_Utf16WithByteOrderMark)
{
    const std::wstring text = L"\uFEFF[lumetra_connect]\r\nCartella=C:\\Perché\r\n";
    std::string bytes;
    for (wchar_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    WriteFile(L"utf16.ini", bytes);
    EXPECT_EQ(Read(L"utf16.ini"), (TEntries{{L"Cartella", L"C:\\Perché"}}));
}

} // namespace
} // namespace rivanome::os
