// The settings sliders under the current theme: a precise slider with its mark and band
// (solid and fading), a fixed-position slider, a labelled slider with tick marks and the
// labelled check box, enabled and disabled.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/samples.h"

#include "ui/widgets/sidepanel/sliders.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

QWidget* sliderColumn(bool enabled) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    samples::addSettingsSliders(layout, true);
    auto* row = new QWidget;
    auto* enableLabel = new QLabel(QStringLiteral("Enable"), row);
    enableLabel->move(22, 4);
    auto* check = new LabeledCheckBox(row, enableLabel);
    check->setChecked(true);
    check->move(0, 0);
    row->setFixedHeight(enableLabel->sizeHint().height() + 8);
    layout->addWidget(row);
    column->setEnabled(enabled);
    column->setFixedWidth(220);
    return column;
}

std::unique_ptr<QWidget> sliders() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(root.get());
    grid->addWidget(sliderColumn(true), 0, 0);
    grid->addWidget(sliderColumn(false), 0, 1);
    root->resize(root->sizeHint());
    return root;
}

const GalleryScene scene("sliders", sliders);

}  // namespace
}  // namespace brelka::gallery
