/*
 * Implements the test window's operations on top of the base window. The constructor builds the
 * main menu and hands it to the base; later calls record the last operation, count title updates
 * and navigator requests, and pass the editor mode on to that menu.
 */
#include "ui/editor/support/test_editor_window.h"

#include "ui/editor/navigator_side_panel.h"

#include <QShowEvent>

namespace brelka::test {

TestEditorWindow::TestEditorWindow(int openFlags, QWidget* parent) : BaseFiltrationTaskEditorForm(parent, openFlags) {
    setObjectName(QStringLiteral("testEditorWindow"));
    auto* menu = new MainMenu(this);
    menu->setObjectName(QStringLiteral("mainMenu"));
    setMenuBar(menu);
    setMainMenu(menu);
    menu->createMenusAndActions();
    menu->assembleMenuBar();
    resize(800, 500);
}

TestEditorWindow::~TestEditorWindow() = default;

QString TestEditorWindow::windowTitleText() const {
    QString title = QStringLiteral("Test Editor");
    // Only a negative value puts the operation in the title: "Undo" with -1 gives "Test Editor -
    // Undo", with 5 just "Test Editor".
    if (!lastOperation.isEmpty() && lastOperationValue < 0) title += QStringLiteral(" - ") + lastOperation;
    return title;
}

void TestEditorWindow::setLastOperation(const QString& text, int64_t value) {
    lastOperation = text;
    lastOperationValue = value;
    ++titleUpdates;
    setWindowTitle(windowTitleText());
}

void TestEditorWindow::setEditorMode(int mode) {
    BaseFiltrationTaskEditorForm::setEditorMode(mode);
    // The menu gets the mode the base reports after the change, not the argument.
    mainMenu()->showEditorMode(editorMode());
    if (task() != nullptr) updateControlsState();
}

void TestEditorWindow::toggleNavigator() {
    ++navigatorToggles;
    if (navigator() != nullptr) navigator()->toggleUnfolded();
}

void TestEditorWindow::showEvent(QShowEvent* event) {
    BaseFiltrationTaskEditorForm::showEvent(event);
    // A window gets a show event each time it is shown again, so the flag limits the hiding to one
    // run.
    if (!shown_) {
        shown_ = true;
        mainMenu()->hideUnconnectedItems();
    }
}

}  // namespace brelka::test
