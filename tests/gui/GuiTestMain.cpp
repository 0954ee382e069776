#include "gui/Dialogs.h"
#include "gui/UnitRivanome.h"
#include "os/Text.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    rivanome::os::InitLocale();
    QApplication app(argc, argv);
    // As the program does: the standard dialogs in Italian.
    rivanome::gui::LoadItalianDialogTexts();
    ::testing::InitGoogleTest(&argc, argv);
    // Runs write journals: never into the user's own state folder.
    qputenv("XDG_STATE_HOME", QDir::tempPath().toUtf8() + "/rivanome-tests-state");
    return RUN_ALL_TESTS();
}
