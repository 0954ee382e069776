// POSIX meanings of the environment, special folder, volume and whole-file services.
#include "TempDirTest.h"
#include "os/Files.h"
#include "os/System.h"
#include "os/Text.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rivanome::os
{
namespace
{

using test::Utf8;

// Sets a variable for one test and restores what was there.
class TEnvOverride
{
public:
    // The old value is copied before the change, because setenv may overwrite or move the storage
    // getenv points into. A null value removes the variable for the test, which is not the same as
    // setting it to an empty string.
    TEnvOverride(const char* name, const char* value) : fName(name)
    {
        if (const char* old = std::getenv(name))
            fOld = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~TEnvOverride()
    {
        // A variable that did not exist before is removed again, so it does not stay behind as an
        // empty one for later tests.
        if (fOld) {
            ::setenv(fName.c_str(), fOld->c_str(), 1);
        } else {
            ::unsetenv(fName.c_str());
        }
    }
    // A copy would restore the variable a second time, and the first restore would come while the
    // original still relies on its override.
    TEnvOverride(const TEnvOverride&) = delete;
    TEnvOverride& operator=(const TEnvOverride&) = delete;

private:
    std::string fName;
    // Disengaged means the variable was not defined; an engaged empty string means it was defined
    // and empty.
    std::optional<std::string> fOld;
};

class OsSysTest : public test::TempDirTest
{
};

TEST(OsSys, FindEnvVar_IgnoresCaseAndPrefersExactName)
{
    // POSIX names differ by letter case, so both variables exist side by side. That lets the
    // lookups below tell an exact match from one found by ignoring case.
    const TEnvOverride upper("RIVANOME_PROVA", "maiuscolo");
    const TEnvOverride mixed("Rivanome_Prova", "misto");
    std::wstring value;
    ASSERT_TRUE(FindEnvVar(L"Rivanome_Prova", value));
    EXPECT_EQ(value, L"misto");
    ASSERT_TRUE(FindEnvVar(L"RIVANOME_PROVA", value));
    EXPECT_EQ(value, L"maiuscolo");
    ASSERT_TRUE(FindEnvVar(L"rivanome_prova", value));
    // Neither spelling is exact here, so the test accepts whichever of the two is found.
    EXPECT_TRUE(value == L"maiuscolo" || value == L"misto");
    EXPECT_FALSE(FindEnvVar(L"RIVANOME_NON_DEFINITA", value));
    EXPECT_FALSE(FindEnvVar(L"", value));
    // An environment entry is stored as NAME=value, so no name can contain the equals sign.
    EXPECT_FALSE(FindEnvVar(L"A=B", value));
}

TEST_F(OsSysTest, SpecialFolders_FollowXdg)
{
    // Nothing has created this folder yet, so the first group of results must come from the
    // variables alone and not from what exists on disk.
    const std::string home = Utf8(Dir()) + "casa";
    const TEnvOverride homeVar("HOME", home.c_str());
    const TEnvOverride config("XDG_CONFIG_HOME", nullptr);
    // The trailing slash is deliberate: the expected local data path below is without it.
    const TEnvOverride data("XDG_DATA_HOME", (Utf8(Dir()) + "dati/").c_str());
    EXPECT_EQ(GetSpecialFolderPath(kCsidlPersonal), Utf8ToWide(home + "/Documents"));
    EXPECT_EQ(GetSpecialFolderPath(kCsidlDesktopDirectory), Utf8ToWide(home + "/Desktop"));
    EXPECT_EQ(GetSpecialFolderPath(kCsidlAppData), Utf8ToWide(home + "/.config"));
    EXPECT_EQ(GetSpecialFolderPath(kCsidlLocalAppData), Dir() + L"dati");
    // The machine-wide folders give an empty string, so a caller has to check for that before
    // joining a name to the result.
    EXPECT_EQ(GetSpecialFolderPath(kCsidlCommonAppData), L"");
    EXPECT_EQ(GetSpecialFolderPath(kCsidlSystem), L"");
    EXPECT_EQ(GetSpecialFolderPath(kCsidlCommonDocuments), L"");

    // With XDG_CONFIG_HOME unset, the settings are looked up under $HOME/.config. The same two
    // folders were asked for before this file existed, so a result cached from then would fail.
    // $HOME is expanded in one entry, and the absolute path of the other loses its trailing slash.
    WriteFile(L"casa/.config/user-dirs.dirs",
              "# commento\nXDG_DESKTOP_DIR=\"$HOME/Scrivania\"\nXDG_DOCUMENTS_DIR=\"/srv/documenti/\"\n");
    EXPECT_EQ(GetSpecialFolderPath(kCsidlDesktopDirectory), Utf8ToWide(home + "/Scrivania"));
    EXPECT_EQ(GetSpecialFolderPath(kCsidlPersonal), L"/srv/documenti");
}

TEST(OsSys, VolumeSerialAndDrives)
{
    std::uint32_t serial = 7;
    std::error_code ec;
    EXPECT_TRUE(GetVolumeSerial(GetFirstFixedDriveRoot(), serial, ec)) << ec.message();
    // The successful call may have overwritten the value, so it is set again to show that a failed
    // call leaves the caller's number alone.
    serial = 7;
    EXPECT_FALSE(GetVolumeSerial(L"/non/esiste/affatto", serial, ec));
    EXPECT_EQ(serial, 7u);
    EXPECT_TRUE(ec);
    EXPECT_EQ(GetWindowsFolder(), L"/");
    EXPECT_EQ(GetFirstFixedDriveRoot(), L"/");
}

TEST_F(OsSysTest, ReadWholeFile_OnlyRegularFilesAndNeverBlocks)
{
    std::string bytes = "x";
    std::error_code ec;
    // The explicit length of 3 keeps the NUL and the b; built from the bare literal, the string
    // would end after the a.
    const std::wstring file = WriteFile(L"a.txt", std::string("a\0b", 3));
    ASSERT_TRUE(ReadWholeFile(file, 100, bytes, ec)) << ec.message();
    EXPECT_EQ(bytes, std::string("a\0b", 3));
    // Three bytes against a limit of 2: the read is refused rather than cut to fit, and the bytes
    // left from the previous call are cleared.
    EXPECT_FALSE(ReadWholeFile(file, 2, bytes, ec));
    EXPECT_EQ(ec, std::errc::file_too_large);
    EXPECT_TRUE(bytes.empty());

    const std::wstring fifo = PathOf(L"coda");
    // A plain blocking open of a FIFO for reading waits for a writer. None comes here, so such an
    // open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(Utf8(fifo).c_str(), 0644), 0);
    EXPECT_FALSE(ReadWholeFile(fifo, 100, bytes, ec));
    EXPECT_FALSE(ReadWholeFile(MakeDir(L"cartella"), 100, bytes, ec));
    EXPECT_EQ(ec, std::errc::is_a_directory);

    // A program writing the file under an exclusive lock: refused at once.
    const int fd = ::open(Utf8(file).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so it also conflicts with a second open
    // of the same file within this process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(ReadWholeFile(file, 100, bytes, ec));
    ::close(fd);
}

TEST_F(OsSysTest, WriteWholeFile_ReplacesInOnePieceKeepingMode)
{
    std::error_code ec;
    const std::wstring file = WriteFile(L"a.ini", "vecchio");
    // A new file under the common umask 022 would get 0644, so finding 0640 afterwards shows that
    // the old file's mode was carried over.
    ASSERT_EQ(::chmod(Utf8(file).c_str(), 0640), 0);
    ASSERT_TRUE(WriteWholeFile(file, "nuovo", ec)) << ec.message();
    EXPECT_EQ(test::ReadBytes(file), "nuovo");
    struct stat st = {};
    ASSERT_EQ(::stat(Utf8(file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Renaming over a file needs write permission on the folder and not on the file, so a writer
    // that replaces by rename has to check the file's own mode.
    SetReadOnly(file, true);
    EXPECT_FALSE(WriteWholeFile(file, "altro", ec));
    EXPECT_EQ(test::ReadBytes(file), "nuovo");
    EXPECT_FALSE(WriteWholeFile(MakeDir(L"cartella"), "x", ec));
    EXPECT_FALSE(WriteWholeFile(PathOf(L"manca/a.ini"), "x", ec));
    // The list also proves that none of the refused writes left a temporary file behind.
    EXPECT_EQ(ListNames(), L"a.ini|cartella");
    EXPECT_EQ(NativeLineBreak(), L"\n");
}

TEST_F(OsSysTest, WriteWholeFile_NewFileTakesTheUmask)
{
    std::error_code ec;
    // The umask belongs to the whole process, so it is put back right after the write and before
    // any assertion can leave the test.
    const mode_t previous = ::umask(027);
    const bool written = WriteWholeFile(PathOf(L"nuovo.ini"), "x", ec);
    ::umask(previous);
    ASSERT_TRUE(written) << ec.message();
    struct stat st = {};
    ASSERT_EQ(::stat(Utf8(PathOf(L"nuovo.ini")).c_str(), &st), 0);
    // 0666 with the bits of 027 taken away gives 0640. A private temporary file renamed into place
    // with mode 0600 would fail here.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ListNames(), L"nuovo.ini");
}

} // namespace
} // namespace rivanome::os
