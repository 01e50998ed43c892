#include "ui/common/dialog_placement.h"

#include "app/settings/screens.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace brelka {
namespace {

QPointer<QWidget>& editorWindowPointer() {
    static QPointer<QWidget> window;
    return window;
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

void setCurrentEditorWindow(QWidget* window) { editorWindowPointer() = window; }

QWidget* currentEditorWindow() { return editorWindowPointer().data(); }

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
