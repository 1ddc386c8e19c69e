#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QAbstractButton;
class QPushButton;
class QWidget;

namespace tarnel::Theme {

// The ten greys of the light monochrome look. Each is built once on first use and shared.
const QColor& background();  // 1.0  #FFFFFF
const QColor& panel();       // 0.97 #F7F7F7
const QColor& elevated();    // 0.94 #F0F0F0
const QColor& toolbar();     // 0.96 #F5F5F5
const QColor& toolbarIcon(); // 0.18 #2E2E2E
const QColor& line();        // 0.86 #DBDBDB
const QColor& text();        // 0.0  #000000
const QColor& secondary();   // 0.35 #595959
const QColor& muted();       // 0.5  #808080
const QColor& selection();   // 0.86 #DBDBDB

// A grey level between 0 (black) and 1 (white) as an opaque colour with equal red, green and blue.
QColor grey(double level);

// The light palette built from the greys above; used application-wide and on every window.
QPalette lightPalette();

// Called once at start, after the application object exists: Fusion style and the light palette
// for the whole application, so a dark desktop theme never reaches any window.
void applyApplicationLook();

// Styles a top-level window: light palette, opaque white background, visible title.
void apply(QWidget* window);

// A push button with a rounded bezel: white text on black when emphasized, black text on the
// default bezel otherwise. The caller connects it.
QPushButton* monochromeButton(const QString& title, bool emphasized = false, QWidget* parent = nullptr);

// Unbordered button look shared by the toolbar and the tab strip: no frame, no focus ring, a rounded
// highlight of the given radius while hovered or pressed, text drawn in `tint`.
void styleFlatButton(QAbstractButton* button, const QColor& tint, int cornerRadius);

// The style rules behind styleFlatButton for the buttons matching `selector`, so a container can set
// them once for many buttons. Without `highlight` the button draws no background at all.
QString flatButtonStyleSheet(const QString& selector, int cornerRadius, bool highlight = true);

// A slim scroll bar whose grey handle stands out on white (Fusion draws it near-white on the light
// palette): no arrows, a rounded handle that darkens while hovered or dragged.
QString scrollBarStyleSheet();

// Colour of a widget's text (button text and window text, in every state).
void setTextTint(QWidget* widget, const QColor& tint);

} // namespace tarnel::Theme
