#pragma once

class QKeyEvent;

namespace tarnel {

class MarkdownTextView;

// Return at the end of a list item or quote continues it (or ends it on an empty item) as one
// undoable edit. Leaves every other key, a Return with modifiers or a selection, a read-only view and
// an open input-method composition to the view.
namespace ListContinuationKeys {

// True when the key was handled.
bool handle(MarkdownTextView& view, const QKeyEvent& event);

} // namespace ListContinuationKeys

} // namespace tarnel
