#ifndef RIVANOME_GUI_FILENAMEEDIT_H
#define RIVANOME_GUI_FILENAMEEDIT_H

#include <QLineEdit>
#include <QString>

#include <functional>

class QAction;

namespace rivanome::gui
{

// A file-name edit: suggestions of existing paths while typing, paste cut at the first line break,
// files dropped from the desktop (OnDrop), and a browse button or Alt+Down (OnBrowse).
class TFileNameEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TFileNameEdit(QWidget* parent = nullptr);

    QAction* BrowseAction() const { return fBrowse; }
    // Asked for the open-file dialog.
    std::function<void()> OnBrowse;
    // A local file dropped on the edit: its full path, in the platform's form.
    std::function<void(const QString& path)> OnDrop;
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
};

} // namespace rivanome::gui

#endif
