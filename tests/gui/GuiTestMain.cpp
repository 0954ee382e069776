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
    return RUN_ALL_TESTS();
}
