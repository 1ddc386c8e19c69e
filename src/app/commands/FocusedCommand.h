#pragma once

class QWebEngineView;

namespace tarnel::FocusedCommand {

// Sends an editing command ("undo", "copy", "selectAll", …) to whichever widget has the keyboard
// focus, the way a responder chain delivers it: the preview's page answers through its own actions,
// other widgets only when they have a slot of that name.
void send(QWebEngineView* preview, const char* slot);

} // namespace tarnel::FocusedCommand
