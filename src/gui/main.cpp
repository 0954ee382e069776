#include "gui/UnitRivanome.h"
#include "os/Os.h"

#include <QApplication>

int main(int argc, char** argv)
{
    rivanome::os::InitLocale();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf16(rivanome::kApplicationTitle));
    rivanome::TFormRivanome form;
    form.show();
    return QApplication::exec();
}
