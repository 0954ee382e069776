#include "TempDirTest.h"
#include "gui/Dialogs.h"
#include "gui/UnitRivanome.h"
#include "os/Text.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <utility>

namespace
{

// The real file dialog keeps its history and reads its places under the home and XDG folders: the tests get
// a temporary set of their own rather than the user's. Returns the folder that holds them all.
std::filesystem::path UseTemporaryHome()
{
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    std::string pattern = (temp / "rivanome-gui-home.XXXXXX").string();
    if (ec || ::mkdtemp(pattern.data()) == nullptr)
        return {};
    std::filesystem::path home = pattern;
    ::setenv("HOME", home.c_str(), 1);
    // Where the XDG defaults put them under that home, whatever the user's own variables say.
    const std::pair<const char*, const char*> folders[] = {
        {"XDG_CONFIG_HOME", ".config"},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_STATE_HOME", ".local/state"},
    };
    for (const auto& [name, relative] : folders) {
        const std::filesystem::path folder = home / relative;
        std::filesystem::create_directories(folder, ec);
        ::setenv(name, folder.c_str(), 1);
    }
    return home;
}

} // namespace

int main(int argc, char** argv)
{
    rivanome::test::PinTimeZone();
    const std::filesystem::path home = UseTemporaryHome();
    if (home.empty())
        return 2;
    int status = 0;
    {
        rivanome::os::InitLocale();
        QApplication app(argc, argv);
        // As the program does: the standard dialogs in Italian.
        rivanome::gui::LoadItalianDialogTexts();
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return status;
}
