// The controls under the current theme: buttons, check and radio boxes, a combo box, a
// slider, tabs, a group box, a menu, progress and scroll bars, enabled and disabled. This
// is where a person judges the themes.
#include "tools/ui-gallery/gallery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

// Builds two columns of the same controls, enabled on the left and disabled on the right, with a
// menu laid out below them. One loop body makes both columns, so they differ only in the group's
// title and state. The controls are created without a parent and get one when the layout takes
// them. The root is sized last, from the hint of the filled grid.
std::unique_ptr<QWidget> controls() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(root.get());
    for (int column = 0; column < 2; ++column) {
        const bool enabled = column == 0;
        auto* group = new QGroupBox(enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
        auto* layout = new QVBoxLayout(group);
        auto* push = new QPushButton(QStringLiteral("Push"));
        auto* defaultButton = new QPushButton(QStringLiteral("Default"));
        defaultButton->setDefault(true);
        auto* tool = new QToolButton;
        tool->setText(QStringLiteral("Tool"));
        // A tool button does not take ownership of its menu, so the button is also passed as the
        // menu's parent and deletes it.
        tool->setMenu(new QMenu(tool));
        tool->setPopupMode(QToolButton::InstantPopup);
        auto* checked = new QCheckBox(QStringLiteral("Checked"));
        checked->setChecked(true);
        auto* partial = new QCheckBox(QStringLiteral("Partial"));
        partial->setTristate(true);
        partial->setCheckState(Qt::PartiallyChecked);
        auto* unchecked = new QCheckBox(QStringLiteral("Unchecked"));
        // Radio buttons exclude one another among siblings. The layout later makes this pair
        // children of their own group box, so both columns can show a radio button that is on.
        auto* radioOn = new QRadioButton(QStringLiteral("Radio on"));
        radioOn->setChecked(true);
        auto* radioOff = new QRadioButton(QStringLiteral("Radio off"));
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("Combo box"), QStringLiteral("Second")});
        auto* edit = new QLineEdit(QStringLiteral("Line edit"));
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setValue(40);
        auto* progress = new QProgressBar;
        progress->setValue(60);
        progress->setTextVisible(false);
        auto* scroll = new QScrollBar(Qt::Horizontal);
        scroll->setRange(0, 100);
        // The page step sets the handle's length: with a range of 0 to 100 and a step of 30, it
        // takes about 30/130 of the groove.
        scroll->setPageStep(30);
        scroll->setValue(20);
        auto* tabs = new QTabWidget;
        tabs->addTab(new QLabel(QStringLiteral("First page")), QStringLiteral("First"));
        tabs->addTab(new QWidget, QStringLiteral("Second"));
        tabs->addTab(new QWidget, QStringLiteral("Third"));
        // The third tab (index 2) is disabled by itself, so the enabled column shows a disabled
        // tab too.
        tabs->setTabEnabled(2, false);
        for (QWidget* w : std::initializer_list<QWidget*>{push, defaultButton, tool, checked, partial, unchecked,
                                                          radioOn, radioOff, combo, edit, slider, progress, scroll,
                                                          tabs}) {
            layout->addWidget(w);
        }
        // Disabling the group box disables the controls inside it, so none of them needs a call of
        // its own.
        group->setEnabled(enabled);
        grid->addWidget(group, 0, column);
    }
    // A menu drawn in place, as it looks when it pops up.
    auto* menu = new QMenu;
    // A menu is normally a popup window; as a plain widget it can sit in the grid and be drawn as
    // part of the root.
    menu->setWindowFlags(Qt::Widget);
    menu->addAction(QStringLiteral("Action"));
    QAction* checkedAction = menu->addAction(QStringLiteral("Checked action"));
    checkedAction->setCheckable(true);
    checkedAction->setChecked(true);
    menu->addAction(QStringLiteral("Disabled action"))->setEnabled(false);
    menu->addSeparator();
    menu->addMenu(QStringLiteral("Submenu"))->addAction(QStringLiteral("Inside"));
    // The menu spans both columns, and the left alignment keeps it at its own width instead of
    // stretching it across them.
    grid->addWidget(menu, 1, 0, 1, 2, Qt::AlignLeft);
    root->resize(root->sizeHint());
    return root;
}

const GalleryScene scene("controls", controls);

}  // namespace
}  // namespace brelka::gallery
