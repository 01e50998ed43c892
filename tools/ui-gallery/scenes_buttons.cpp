// Menus and buttons under the current theme: an action menu with titled sections drawn
// open, menu buttons, combo boxes, toggle and square buttons, enabled and disabled.
#include "tools/ui-gallery/gallery.h"

#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/tool_buttons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

// The viewer-mode menu of the editor: two exclusive groups, titled sections.
ActionsMenu* viewerModeMenu() {
    auto* menu = new ActionsMenu;
    // Plain widget flags instead of a window type let buttons() lay the menu out inside its root
    // like any other child.
    menu->setWindowFlags(Qt::Widget);
    menu->addGroup(0, true);
    menu->setSectionTitle(0, 0, QStringLiteral("Primary Modes"));
    menu->addCodedAction(nullptr, 0, QStringLiteral("Normal"));
    menu->setSectionTitle(0, 1, QStringLiteral("Channel Components"));
    const char* channels[] = {"R", "G", "B", "Y", "Cr", "Cb"};
    for (int i = 0; i < 6; ++i) {
        // Code 0 is taken by Normal, so the channels get 1 (R) to 6 (Cb); the last two arguments
        // are group 0 and section 1.
        menu->addCodedAction(nullptr, i + 1, QLatin1String(channels[i]), false, false, QString(), 0, 1);
    }
    menu->addGroup(1, true);
    menu->addSeparator();
    menu->setSectionTitle(1, 0, QStringLiteral("Viewer Split"));
    // Codes start again at 0 in this group, so an action is identified by its group and code
    // together.
    menu->addCodedAction(nullptr, 0, QStringLiteral("Single View"), false, false, QString(), 1);
    menu->addCodedAction(nullptr, 1, QStringLiteral("Side by Side"), false, false, QString(), 1);
    menu->addGroup(2, false);
    menu->addCodedAction(nullptr, 0, QStringLiteral("Reset Zoom"), true, false, QStringLiteral("Help.png"), 2);
    // Code 4 is the channel with i = 3, Y; the next call picks code 1 of group 1, Side by Side.
    menu->setCurrentActionCode(4);
    menu->setCurrentActionCode(1, 1);
    return menu;
}

QWidget* buttonColumn(bool enabled) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* zoom = new MenuButton;
    zoom->actionsMenu()->addGroup(0, true);
    zoom->actionsMenu()->setSectionTitle(0, 0, QString());
    zoom->addCodedAction(nullptr, 0, QStringLiteral("50%"));
    zoom->addCodedAction(nullptr, 1, QStringLiteral("100%"), QStringLiteral("Zoom 100%"), false, false,
                         QStringLiteral("Help.png"), -1, -1, QStringLiteral("1:1"));
    zoom->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    zoom->setCurrentActionCode(1);
    zoom->setTextSuffix(QStringLiteral(" "));
    auto* combo = new ZkComboBox;
    for (const char* item : {"Low", "Medium", "High"}) combo->addItem(QLatin1String(item));
    combo->setCurrentIndex(1);
    auto* begin = new ToggleButton(nullptr, {QStringLiteral("Begin"), QStringLiteral("Finish")},
                                   {QStringLiteral("StartTuning%1.png"), QStringLiteral("FinishTuning%1.png")});
    begin->setFixedSize(58, 18);
    // Same texts and pictures as begin, but put in state 1 below, so the column holds the button
    // in two states.
    auto* finish = new ToggleButton(nullptr, {QStringLiteral("Begin"), QStringLiteral("Finish")},
                                    {QStringLiteral("StartTuning%1.png"), QStringLiteral("FinishTuning%1.png")});
    finish->setFixedSize(58, 18);
    finish->setState(1);
    auto* textOnly = new ToggleButton(nullptr, {QStringLiteral("Off"), QStringLiteral("On")});
    auto* square = new SquareButton;
    square->setText(QStringLiteral("Compare"));
    DPICapable::setButtonIcon(square, QStringLiteral("Help.png"));
    square->setCheckable(true);
    square->setChecked(true);
    // Left alignment keeps the controls at their own widths instead of stretching them across the
    // column.
    for (QWidget* w : std::initializer_list<QWidget*>{zoom, combo, begin, finish, textOnly, square}) {
        layout->addWidget(w, 0, Qt::AlignLeft);
    }
    // The stretch takes the spare height, so the controls stay packed at the top.
    layout->addStretch();
    // Qt passes the disabled state on to the children, so this one call covers the whole column.
    column->setEnabled(enabled);
    return column;
}

// Only root is held by a smart pointer: adding the menu and columns to its layout makes them its
// children, and they are deleted with it.
std::unique_ptr<QWidget> buttons() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(root.get());
    layout->addWidget(viewerModeMenu(), 0, Qt::AlignTop);
    layout->addWidget(buttonColumn(true));
    layout->addWidget(buttonColumn(false));
    // The size hint is taken once the layout is filled, because the gallery grabs the widget at
    // the size set here.
    root->resize(root->sizeHint());
    return root;
}

// Construction during static initialisation only stores the function; main calls it after creating
// the QApplication, which widgets need.
const GalleryScene scene("buttons", buttons);

}  // namespace
}  // namespace brelka::gallery
