// Placing dialogs on the screen of their parent and choosing a parent for message boxes.
#pragma once

class QDialog;
class QWidget;

namespace brelka {

class EditorWindowInfo;

// The object name of the application's hidden host widget.
inline constexpr char kHostWidgetName[] = "HostWidget";

// Centres the widget on the screen of the reference widget.
void centreOnScreenOf(QWidget* widget, const QWidget* reference);
// Centres the dialog on the screen of its parent widget or, without one, on the screen
// under the mouse cursor.
void centreDialog(QDialog* dialog);

// The editor window that is open, if any. The editor sets it while it runs, with what the
// dialogs read of it (currentEditorWindowInfo, editor_window_info.h); the pointer clears
// itself when the window is destroyed, and the reads fall back to their defaults with it.
void setCurrentEditorWindow(QWidget* window, const EditorWindowInfo* info = nullptr);
QWidget* currentEditorWindow();

// The parent for a dialog: the widget when it is given or when `useGiven` is set; else the
// toolkit's active window; else the current editor window; else the top-level widget named
// "HostWidget" (null when there is none).
QWidget* dialogParent(QWidget* widget, bool useGiven = false);

}  // namespace brelka
