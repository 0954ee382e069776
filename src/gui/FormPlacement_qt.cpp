#include "gui/FormPlacement.h"

#include <QEvent>
#include <QRect>
#include <QWidget>
#include <QWindow>

// Window systems other than Windows have no placement record: flags 0, no minimized or maximized
// position, and the normal rectangle from the window's own geometry plus its frame.
namespace rivanome::gui
{

namespace
{

QMargins FrameMargins(const QWidget& form)
{
    const QWindow* window = form.windowHandle();
    return window != nullptr ? window->frameMargins() : QMargins();
}

// Before the window is first mapped the window manager has not told us its frame yet, so the window is
// first placed as if it had none. Once it is on screen and the frame is known, its inside is set so that
// the frame covers the stored rectangle exactly; without this the window would move by its frame and grow
// by it at every start.
class TFrameFixer : public QObject
{
public:
    TFrameFixer(QWidget& form, const QRect& frame) : QObject(&form), fForm(form), fFrame(frame)
    {
        form.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &fForm || !fForm.isVisible())
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::WindowActivate:
            break;
        default:
            return false;
        }
        const QMargins m = FrameMargins(fForm);
        if (m.isNull())
            return false;
        fForm.removeEventFilter(this);
        // Not from inside the event at hand, which may be a paint.
        QMetaObject::invokeMethod(
            this,
            [this, m] {
                if (!fForm.isMaximized() && !fForm.isMinimized() && !fForm.isFullScreen())
                    fForm.setGeometry(fFrame.marginsRemoved(m));
                deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QWidget& fForm;
    QRect fFrame;
};

// Keeps the frame the window manager gives the window in its normal state. A maximized window often has
// a thinner frame (openbox drops the borders), and its normal rectangle plus that frame would store a
// window smaller at every maximized close.
class TNormalFrame : public QObject
{
public:
    explicit TNormalFrame(QWidget& form) : QObject(&form), fForm(form)
    {
        setObjectName(Name());
        form.installEventFilter(this);
    }

    static QString Name() { return QStringLiteral("TNormalFrame"); }
    // The window's tracker, or null; found by name, as the class carries no meta-object of its own.
    static TNormalFrame* Of(const QWidget& form)
    {
        return static_cast<TNormalFrame*>(form.findChild<QObject*>(Name(), Qt::FindDirectChildrenOnly));
    }

    QMargins Margins() const { return fMargins; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &fForm &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
             event->type() == QEvent::WindowActivate) &&
            fForm.windowState() == Qt::WindowNoState) {
            const QMargins m = FrameMargins(fForm);
            if (!m.isNull())
                fMargins = m;
        }
        return false;
    }

private:
    QWidget& fForm;
    QMargins fMargins;
};

// The frame of the window in its normal state: as it is now when normal, else as last seen normal.
QMargins NormalFrameMargins(QWidget& form)
{
    const TNormalFrame* normal = TNormalFrame::Of(form);
    if (form.windowState() == Qt::WindowNoState || normal == nullptr || normal->Margins().isNull())
        return FrameMargins(form);
    return normal->Margins();
}

} // namespace

void TrackNormalFrame(QWidget& form)
{
    if (TNormalFrame::Of(form) == nullptr)
        new TNormalFrame(form);
}

vyx::TWindowPlacement GetFormPlacement(QWidget& form)
{
    vyx::TWindowPlacement placement;
    const QRect frame = form.normalGeometry().marginsAdded(NormalFrameMargins(form));
    placement.left = frame.x();
    placement.top = frame.y();
    placement.right = frame.x() + frame.width();
    placement.bottom = frame.y() + frame.height();
    return placement;
}

void SetFormPlacement(QWidget& form, const vyx::TWindowPlacement& placement)
{
    const QRect frame(placement.left, placement.top, placement.right - placement.left,
                      placement.bottom - placement.top);
    const QMargins m = FrameMargins(form);
    form.resize(frame.width() - m.left() - m.right(), frame.height() - m.top() - m.bottom());
    // For a window, move() places the outer frame.
    form.move(frame.topLeft());
    if (m.isNull())
        new TFrameFixer(form, frame);
}

void ResetMaximizedPosition(QWidget&)
{
}

} // namespace rivanome::gui
