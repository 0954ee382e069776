#include "gui/Dialogs.h"
#include "gui/FileNameEdit.h"
#include "gui/UnitRivanome.h"
#include "os/Os.h"

#include <QApplication>
#include <QIcon>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    rivanome::os::InitLocale();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf16(rivanome::kApplicationTitle));
    QGuiApplication::setDesktopFileName(u"it.lumetra.Rivanome"_s);
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/icons/%1x%1/apps/it.lumetra.Rivanome.png"_s.arg(size));
    QApplication::setWindowIcon(icon);
    rivanome::gui::LoadItalianDialogTexts();

    // QApplication has taken its own options out of argv; what is left is ours.
    const std::vector<std::wstring> args = rivanome::os::CommandLineArgs(argc, argv);
    rivanome::TFormRivanome form;
    form.show();
    // "Open with" hands over a file or folder: it replaces the input restored at show.
    if (!args.empty())
        form.edtFileName->setText(QString::fromStdWString(args.front()));
    return QApplication::exec();
}
