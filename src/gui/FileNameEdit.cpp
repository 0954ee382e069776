#include "gui/FileNameEdit.h"

#include "VyxFunct/VyxFunzioniBase.h"
#include "gui/Dialogs.h"
#include "os/Files.h"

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
#include <QRegularExpression>
#include <QStyle>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace rivanome::gui
{

namespace
{

QString FirstLine(const QString& text)
{
    const qsizetype end = text.indexOf(QRegularExpression(u"[\r\n]"_s));
    return end < 0 ? text : text.left(end);
}

// The first dropped item as a local path, or empty text when the drop carries no local file.
QString DroppedPath(const QMimeData* data)
{
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty())
        return {};
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
}

} // namespace

TBrowseStart BrowseStartFor(const QString& text)
{
    TBrowseStart start;
    if (text.isEmpty())
        return start;
    // "/" is forbidden in a name only where it is not the path delimiter.
    QString forbidden = u"<>\"?*|"_s;
    if (os::PathDelimiters().find(L'/') == std::wstring_view::npos)
        forbidden += u'/';
    for (const QChar c : text) {
        if (forbidden.contains(c))
            return start;
    }
    const std::wstring path = text.toStdWString();
    const QString name = QString::fromStdWString(vyx::NamePart(path));
    if (name.contains(u'\\'))
        return start;
    start.valid = true;
    start.name = name;
    const std::wstring folder = vyx::FolderPart(path);
    if (!folder.empty() && os::DirExists(folder))
        start.folder = QString::fromStdWString(folder);
    return start;
}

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
    connect(fBrowse, &QAction::triggered, this, &TFileNameEdit::Browse);
}

void TFileNameEdit::Browse()
{
    TOpenFileRequest request;
    request.title = fDialogTitle;
    request.filter = u"All files (*.*)"_s;
    request.folder = fLastFolder;
    request.name = fLastName;
    const TBrowseStart start = BrowseStartFor(text());
    if (start.valid) {
        if (!start.folder.isEmpty())
            request.folder = start.folder;
        request.name = start.name;
    }
    const QString chosen = ExecOpenFileDialog(this, request);
    if (chosen.isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(chosen);
    const QFileInfo info(chosen);
    fLastFolder = QDir::toNativeSeparators(info.absolutePath());
    fLastName = info.fileName();
    setText(path);
    setFocus();
}

void TFileNameEdit::PasteFirstLine()
{
    if (isReadOnly())
        return;
    insert(FirstLine(QGuiApplication::clipboard()->text()));
}

void TFileNameEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
        Browse();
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
    setText(path);
    event->acceptProposedAction();
}

} // namespace rivanome::gui
