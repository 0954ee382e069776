#ifndef RIVANOME_GUI_FORMPLACEMENT_H
#define RIVANOME_GUI_FORMPLACEMENT_H

#include "VyxFunct/FormStorage.h"

class QWidget;

// The placement record of a top-level window, derived from the Qt window's own geometry.
namespace rivanome::gui
{

// Starts following the frame of the window in its normal state, so a placement taken while it is
// maximized or minimized still gives its normal outer rectangle.
void TrackNormalFrame(QWidget& form);
vyx::TWindowPlacement GetFormPlacement(QWidget& form);
// Moves and sizes the window by the record; a window not yet visible stays hidden.
void SetFormPlacement(QWidget& form, const vyx::TWindowPlacement& placement);
// Puts the maximized position back to the window system's standard one.
void ResetMaximizedPosition(QWidget& form);

} // namespace rivanome::gui

#endif
