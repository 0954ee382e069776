#ifndef RIVANOME_GUI_FILENAMEEDIT_H
#define RIVANOME_GUI_FILENAMEEDIT_H

#include <QLineEdit>
#include <QString>

class QAction;

namespace rivanome::gui
{

// Where the browse dialog starts for a given input text. valid is false for an empty text or a mask:
// then the dialog keeps the folder and name of its previous use. folder is empty when the text's
// folder does not exist.
struct TBrowseStart
{
    bool valid = false;
    QString folder;
    QString name;
};
TBrowseStart BrowseStartFor(const QString& text);

// A file-name edit: suggestions of existing paths while typing, paste cut at the first line break,
// files dropped from the desktop, and a browse button (or Alt+Down) opening the open-file dialog.
class TFileNameEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TFileNameEdit(QWidget* parent = nullptr);

    void SetDialogTitle(const QString& title) { fDialogTitle = title; }
    QAction* BrowseAction() const { return fBrowse; }
    // Opens the dialog; on confirmation the text becomes the chosen full path and the focus returns here.
    void Browse();
    // Inserts the clipboard's text up to its first line break.
    void PasteFirstLine();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* fBrowse = nullptr;
    QString fDialogTitle;
    QString fLastFolder;
    QString fLastName;
};

} // namespace rivanome::gui

#endif
