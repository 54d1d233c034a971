// Which keys a text pane takes for itself.
#pragma once

class QKeyEvent;

// Whether Key, pressed while the pane has the focus, goes to the pane before any shortcut.
bool IsPaneShortcut(const QKeyEvent* Key);
