// The four kinds of side-panel group box (collapsible with a check box, with a toggle
// button, flat, container), expanded and collapsed, enabled and disabled, under the current
// theme.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/samples.h"

#include <QGridLayout>

namespace brelka::gallery {
namespace {

QWidget* groupColumn(bool collapsed, bool enabled) {
    auto* column = new QWidget;
    samples::addGroupKinds(column, collapsed, enabled, true)->addStretch();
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
