/*
 * Line edit for a file name that leaves browsing, dropped files and completion to three optional
 * callbacks. Typing refreshes the string list behind the completer; pasting by key or context menu
 * goes through one method that inserts a single line. Drops and drags with local files are taken
 * here, while other input falls back to QLineEdit.
 */
#include "gui/FileNameEdit.h"

#include "form/FormPresenter.h"

#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStringListModel>
#include <QStyle>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace rivanome::gui
{

namespace
{

// The dropped items that are local files, as paths; empty when the drop carries none.
QStringList DroppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    // Items that are not local files are skipped and the order is kept: two files dropped with a
    // web link between them give two paths.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.push_back(QDir::toNativeSeparators(url.toLocalFile()));
    }
    return paths;
}

} // namespace

TFileNameEdit::TFileNameEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(true);

    fCandidates = new QStringListModel(this);
    auto* completer = new QCompleter(fCandidates, this);
    // The candidates already match the typed name ignoring case; the completer must not filter them again.
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    setCompleter(completer);
    // textEdited, unlike textChanged, is not sent by setText(), so text set by the program asks
    // for no suggestions.
    connect(this, &QLineEdit::textEdited, this, &TFileNameEdit::UpdateCandidates);

    fBrowse = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    fBrowse->setObjectName(u"actBrowse"_s);
    connect(fBrowse, &QAction::triggered, this, [this] {
        if (OnBrowse)
            OnBrowse();
    });
}

void TFileNameEdit::UpdateCandidates(const QString& typed)
{
    const QStringList candidates = OnCandidates ? OnCandidates(typed) : QStringList();
    // setStringList() resets the model; an unchanged list leaves the completer's popup
    // undisturbed.
    if (candidates != fCandidates->stringList())
        fCandidates->setStringList(candidates);
}

void TFileNameEdit::PasteFirstLine()
{
    // Read-only mode holds back the user's edits, not a call of insert(), so it is tested here.
    if (isReadOnly())
        return;
    insert(QString::fromStdWString(form::FirstLine(QGuiApplication::clipboard()->text().toStdWString())));
}

void TFileNameEdit::keyPressEvent(QKeyEvent* event)
{
    // Alt must be the only modifier; Ctrl+Alt+Down goes on to the line edit.
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        if (OnBrowse)
            OnBrowse();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteFirstLine();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TFileNameEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    const QString pasteKey = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
        // The standard menu names its paste entry "edit-paste" and shows the paste shortcut beside it.
        if (action->objectName() != u"edit-paste"_s && (pasteKey.isEmpty() || !action->text().endsWith(pasteKey)))
            continue;
        // The entry's own paste is cut off first, or one click would insert the whole clipboard as
        // well.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, &TFileNameEdit::PasteFirstLine);
        break;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->popup(event->globalPos());
}

void TFileNameEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedPaths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void TFileNameEdit::dragMoveEvent(QDragMoveEvent* event)
{
    // Moves are answered separately from the enter event, by the same test.
    if (!DroppedPaths(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dragMoveEvent(event);
}

void TFileNameEdit::dropEvent(QDropEvent* event)
{
    const QStringList paths = DroppedPaths(event->mimeData());
    if (paths.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    if (OnDrop)
        OnDrop(paths);
    event->acceptProposedAction();
}

} // namespace rivanome::gui
