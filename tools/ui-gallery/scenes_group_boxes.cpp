// The four kinds of side-panel group box (collapsible with a check box, with a toggle
// button, flat, container), expanded and collapsed, enabled and disabled, under the current
// theme.
#include "tools/ui-gallery/gallery.h"

#include "ui/widgets/sidepanel/side_panel_group_box.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

void addControls(SidePanelGroupBox* box, int top) {
    auto* label = new QLabel(QStringLiteral("Strength"), box);
    label->setGeometry(8, top, 80, 18);
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setGeometry(90, top, 150, 18);
}

QWidget* groupColumn(bool collapsed, bool enabled) {
    auto* column = new QWidget;
    column->setFixedWidth(280);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* collapsible = new CollapsibleGroupBox(
        nullptr, SidePanelGroupBox::TitleCollapses | SidePanelGroupBox::TitleBold | SidePanelGroupBox::HeaderCheckBox |
                     SidePanelGroupBox::HeaderIcon);
    collapsible->setTitle(QStringLiteral("Noise"));
    collapsible->setHeaderRightMargin(21);
    collapsible->setHelpVisible(true);
    addControls(collapsible, 28);
    collapsible->setFixedHeight(52);
    auto* toggle = new SidePanelGroupBox(nullptr, SidePanelGroupBox::HeaderToggle);
    addControls(toggle, 24);
    toggle->setFixedHeight(46);
    auto* flat = new FlatPanelGroupBox(nullptr, SidePanelGroupBox::HeaderCheckBox);
    flat->setTitle(QStringLiteral("Sharpen"));
    auto* container = new ContainerGroupBox(nullptr);
    addControls(container, 4);
    container->setFixedHeight(26);
    for (SidePanelGroupBox* box : std::initializer_list<SidePanelGroupBox*>{collapsible, toggle, flat, container}) {
        box->setFixedWidth(280);
        layout->addWidget(box);
        if (!enabled) box->disableContents(column, true);
    }
    layout->addStretch();
    if (collapsed) collapsible->setCollapsed(true);
    return column;
}

std::unique_ptr<QWidget> groupBoxes() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(root.get());
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            grid->addWidget(groupColumn(row == 1, column == 0), row, column);
        }
    }
    root->resize(root->sizeHint());
    return root;
}

const GalleryScene scene("group_boxes", groupBoxes);

}  // namespace
}  // namespace brelka::gallery
