/*
 * Sets up the Qt application with its locale, icon and dialog texts, hands the command-line
 * arguments to the form, shows it and returns the event loop's exit status.
 */
#include "gui/Dialogs.h"
#include "gui/FileNameEdit.h"
#include "gui/UnitRivanome.h"
#include "os/Console.h"
#include "os/Files.h"
#include "os/Text.h"

#include <QApplication>
#include <QIcon>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    rivanome::os::InitLocale();
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(u"it.lumetra.Rivanome"_s);
    QIcon icon;
    // Both %1 marks take the same number: 16 gives the path part "16x16".
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/icons/%1x%1/apps/it.lumetra.Rivanome.png"_s.arg(size));
    QApplication::setWindowIcon(icon);
    rivanome::gui::LoadItalianDialogTexts();

    // QApplication has taken its own options out of argv; what is left is ours.
    const std::vector<std::wstring> args = rivanome::os::CommandLineArgs(argc, argv);
    // Declared after app, so destroyed before it: no widget may outlive the QApplication.
    rivanome::TFormRivanome form;
    form.Presenter().SetStartupArguments(args);
    form.show();
    return QApplication::exec();
}
