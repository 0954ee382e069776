#include "VyxFunct/FormStorage.h"
#include "support/TempDirTest.h"

#include <sys/stat.h>

namespace rivanome::vyx
{
namespace
{

using FormStoragePosixTest = test::TempDirTest;

// A settings path that is a FIFO must neither block the start nor be replaced at exit.
TEST_F(FormStoragePosixTest, Fifo_NeitherBlocksNorReplaced)
{
    const std::wstring path = PathOf(L"Rivanome.ini");
    ASSERT_EQ(mkfifo(test::FsPath(path).c_str(), 0600), 0);
    {
        TAppIniFileStorage storage(path);
        storage.WriteInteger(L"FormRivanome\\FormVersion", 0);
        EXPECT_FALSE(storage.Flush());
    }
    struct stat info = {};
    ASSERT_EQ(stat(test::FsPath(path).c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

} // namespace
} // namespace rivanome::vyx
