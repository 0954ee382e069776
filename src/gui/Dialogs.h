#ifndef RIVANOME_GUI_DIALOGS_H
#define RIVANOME_GUI_DIALOGS_H

#include <QString>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

// The window's modal boxes, each behind a hook so tests can answer them without a screen.
namespace rivanome::gui
{

// Loads Qt's Italian texts for the standard dialogs and boxes ("Cerca in", "Apri", "Annulla"), whatever
// the user's locale: the program speaks Italian. False when the translation is not installed.
bool LoadItalianDialogTexts();

// The standard error box: error icon, OK.
void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text);
// While set, error boxes go to the hook instead of the screen; an empty hook restores the box.
using TErrorBoxHook = std::function<void(const QString& caption, const QString& text)>;
void SetErrorBoxHook(TErrorBoxHook hook);

// The question box: question icon, Sì and No (No the default). True for Sì.
bool AskYesNo(QWidget* parent, const QString& caption, const QString& text);
// While set, the hook answers in place of the box; an empty hook restores the box.
using TQuestionBoxHook = std::function<bool(const QString& caption, const QString& text)>;
void SetQuestionBoxHook(TQuestionBoxHook hook);

struct TOpenFileRequest
{
    QString title;
    QString filter; // the filter's name, as the user reads it; it matches every name
    QString folder; // empty: the dialog's own choice
    QString name;   // preset file name, may be empty
};
// The open-file dialog, set up but not shown.
std::unique_ptr<QFileDialog> MakeOpenFileDialog(QWidget* parent, const TOpenFileRequest& request);
// The open-file dialog for an existing file: the chosen full path, or empty text on cancel.
QString ExecOpenFileDialog(QWidget* parent, const TOpenFileRequest& request);
// While set, the hook answers in place of the dialog; an empty hook restores the dialog.
using TOpenFileHook = std::function<QString(const TOpenFileRequest& request)>;
void SetOpenFileHook(TOpenFileHook hook);

} // namespace rivanome::gui

#endif
