#ifndef RIVANOME_GUI_APPLICATIONEVENTS_H
#define RIVANOME_GUI_APPLICATIONEVENTS_H

#include <QObject>

#include <functional>

namespace rivanome::gui
{

// The application's events object: OnIdle runs each time the event loop is about to wait for the
// next event, so once per idle period. One-off event processing (a run's yield) does not count.
class TApplicationEvents : public QObject
{
public:
    explicit TApplicationEvents(QObject* parent = nullptr);

    std::function<void()> OnIdle;
};

} // namespace rivanome::gui

#endif
