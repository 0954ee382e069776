#include "gui/FileNameEdit.h"

#include "form/FormPresenter.h"
#include "os/Os.h"

#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace rivanome::gui
{

namespace
{

// The first dropped item as a local path, or empty text when the drop carries no local file.
QString DroppedPath(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty())
        return {};
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
}

} // namespace

TFileNameEdit::TFileNameEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(true);

    auto* model = new QFileSystemModel(this);
    model->setRootPath(QString());
    model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    auto* completer = new QCompleter(model, this);
    completer->setCaseSensitivity(os::FileNamesIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive);
    setCompleter(completer);

    fBrowse = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    fBrowse->setObjectName(u"actBrowse"_s);
    connect(fBrowse, &QAction::triggered, this, [this] {
        if (OnBrowse)
            OnBrowse();
    });
}

void TFileNameEdit::PasteFirstLine()
{
    if (isReadOnly())
        return;
    insert(QString::fromStdWString(form::FirstLine(QGuiApplication::clipboard()->text().toStdWString())));
}

void TFileNameEdit::keyPressEvent(QKeyEvent* event)
{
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
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        connect(action, &QAction::triggered, this, &TFileNameEdit::PasteFirstLine);
        break;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TFileNameEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedPath(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void TFileNameEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (!DroppedPath(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QLineEdit::dragMoveEvent(event);
}

void TFileNameEdit::dropEvent(QDropEvent* event)
{
    const QString path = DroppedPath(event->mimeData());
    if (path.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    if (OnDrop)
        OnDrop(path);
    event->acceptProposedAction();
}

} // namespace rivanome::gui
