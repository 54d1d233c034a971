// What a screen reader sees of a text pane.
#pragma once

// Makes Qt ask for the interface of this file for every text pane; once is enough.
void InstallTextPaneAccessibility();
