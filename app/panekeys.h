// Which keys a text pane takes for itself.
#pragma once

class QKeyEvent;

// Ctrl+Y and Ctrl+Shift+Z redo too, wherever the platform's own key for it is another.
bool IsOtherRedoKey(const QKeyEvent* Key);
// Whether Key, pressed while the pane has the focus, goes to the pane before any shortcut.
bool IsPaneShortcut(const QKeyEvent* Key);
