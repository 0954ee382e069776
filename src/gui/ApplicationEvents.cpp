/*
 * Forwards the aboutToBlock signal of the application thread's event dispatcher to OnIdle.
 */
#include "gui/ApplicationEvents.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace rivanome::gui
{

TApplicationEvents::TApplicationEvents(QObject* parent) : QObject(parent)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread());
    if (dispatcher == nullptr)
        return;
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        // OnIdle is read at each signal, so it may be set after construction.
        if (OnIdle)
            OnIdle();
    });
}

} // namespace rivanome::gui
