#include "ui/common/dialog_placement.h"

#include "app/settings/screens.h"
#include "ui/common/editor_window_info.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace brelka {
namespace {

struct CurrentEditorWindow {
    QPointer<QWidget> window;
    const EditorWindowInfo* info = nullptr;
};

CurrentEditorWindow& editorWindowRecord() {
    static CurrentEditorWindow record;
    return record;
}

}  // namespace

void centreOnScreenOf(QWidget* widget, const QWidget* reference) {
    centreOnScreen(widget, screenIndexOfWidget(reference));
}

void centreDialog(QDialog* dialog) {
    if (QWidget* parent = dialog->parentWidget()) {
        centreOnScreen(dialog, screenIndexOfWidget(parent));
    } else {
        centreOnScreen(dialog, screenIndexAt(QCursor::pos()));
    }
}

void setCurrentEditorWindow(QWidget* window, const EditorWindowInfo* info) {
    editorWindowRecord().window = window;
    editorWindowRecord().info = window != nullptr ? info : nullptr;
}

QWidget* currentEditorWindow() { return editorWindowRecord().window.data(); }

const EditorWindowInfo& currentEditorWindowInfo() {
    static const NoEditorWindowInfo none;
    const CurrentEditorWindow& record = editorWindowRecord();
    // The info is the window's (or lives with it): a destroyed window takes it along.
    if (record.window.isNull() || record.info == nullptr) {
        return none;
    }
    return *record.info;
}

QWidget* dialogParent(QWidget* widget, bool useGiven) {
    if (widget != nullptr || useGiven) {
        return widget;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return nullptr;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    if (QWidget* editor = currentEditorWindow()) {
        return editor;
    }
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (topLevel->objectName() == QLatin1String(kHostWidgetName)) {
            return topLevel;
        }
    }
    return nullptr;
}

}  // namespace brelka
