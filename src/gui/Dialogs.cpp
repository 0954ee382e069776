/*
 * Shows the modal boxes through Qt, or passes the request to a hook when one is set. Each hook
 * lives in a function-local static that its setter and its box function reach through the same
 * reference, so a new hook takes effect from the next call. Building the open-file dialog is
 * separate from running it, so its setup can be inspected without showing it.
 */
#include "gui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace rivanome::gui
{

namespace
{

TErrorBoxHook& ErrorBoxHook()
{
    // Built on the first call, so a hook can be set even during static initialization; it starts
    // empty, which tests false in the box function.
    static TErrorBoxHook hook;
    return hook;
}

TOpenFileHook& OpenFileHook()
{
    static TOpenFileHook hook;
    return hook;
}

TQuestionBoxHook& QuestionBoxHook()
{
    static TQuestionBoxHook hook;
    return hook;
}

} // namespace

bool LoadItalianDialogTexts()
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Italian, QLocale::Italy), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The application object owns the translator from its construction; without this delete, a
        // failed load would leave it allocated until the application object goes.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text)
{
    if (ErrorBoxHook()) {
        ErrorBoxHook()(caption, text);
        return;
    }
    QMessageBox::critical(parent, caption, text, QMessageBox::Ok);
}

void SetErrorBoxHook(TErrorBoxHook hook)
{
    ErrorBoxHook() = std::move(hook);
}

bool AskYesNo(QWidget* parent, const QString& caption, const QString& text)
{
    if (QuestionBoxHook())
        return QuestionBoxHook()(caption, text);
    // Any result but Yes, such as closing the box, counts as No.
    return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void SetQuestionBoxHook(TQuestionBoxHook hook)
{
    QuestionBoxHook() = std::move(hook);
}

std::unique_ptr<QFileDialog> MakeOpenFileDialog(QWidget* parent, const TOpenFileRequest& request)
{
    // Qt takes the pattern from the last parentheses and "*.*" there would hide names without a dot; "*" is
    // every name. The pattern stays out of sight, so the filter reads as its name.
    auto dialog = std::make_unique<QFileDialog>(parent, request.title, request.folder, request.filter + u" (*)"_s);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setSizeGripEnabled(true);
    if (!request.name.isEmpty())
        dialog->selectFile(request.name);
    return dialog;
}

QString ExecOpenFileDialog(QWidget* parent, const TOpenFileRequest& request)
{
    if (OpenFileHook())
        return OpenFileHook()(request);
    // Held here so that the dialog goes on return, instead of staying with its parent until that
    // is destroyed.
    const std::unique_ptr<QFileDialog> dialog = MakeOpenFileDialog(parent, request);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

void SetOpenFileHook(TOpenFileHook hook)
{
    OpenFileHook() = std::move(hook);
}

} // namespace rivanome::gui
