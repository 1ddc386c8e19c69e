#pragma once

class QWidget;

namespace tarnel::WindowPlacement {

// Centres a top-level window on the screen of the active window (the primary screen when none is).
void centreOnScreen(QWidget* window);

// Centres, shows and raises a window and gives it the keyboard.
void present(QWidget* window);

} // namespace tarnel::WindowPlacement
