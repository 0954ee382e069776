#ifndef RIVANOME_GUI_FILENAMEEDIT_H
#define RIVANOME_GUI_FILENAMEEDIT_H

#include <QLineEdit>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QStringListModel;

namespace rivanome::gui
{

// A file-name edit: suggestions of existing paths while typing (OnCandidates), paste cut at the first line
// break, files dropped from the desktop (OnDrop), and a browse button or Alt+Down (OnBrowse).
class TFileNameEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TFileNameEdit(QWidget* parent = nullptr);

    QAction* BrowseAction() const { return fBrowse; }
    // Asked for the open-file dialog.
    std::function<void()> OnBrowse;
    // Local files dropped on the edit: their full paths, in the platform's form, in the drop's order.
    std::function<void(const QStringList& paths)> OnDrop;
    // The suggestions for the text typed so far (full paths).
    std::function<QStringList(const QString& typed)> OnCandidates;
    // Inserts the clipboard's text up to its first line break.
    void PasteFirstLine();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void UpdateCandidates(const QString& typed);

    QAction* fBrowse = nullptr;
    QStringListModel* fCandidates = nullptr;
};

} // namespace rivanome::gui

#endif
