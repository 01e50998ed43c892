// The settings sliders under the current theme: a precise slider with its mark and band
// (solid and fading), a fixed-position slider, a labelled slider with tick marks and the
// labelled check box, enabled and disabled.
#include "tools/ui-gallery/gallery.h"

#include "ui/widgets/sidepanel/sliders.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

QWidget* sliderColumn(bool enabled) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* marked = new PreciseSlider;
    marked->setOrientation(Qt::Horizontal);
    marked->setPreciseMaximum(100);
    marked->setPreciseStep(5);
    marked->setPreciseValue(30);
    marked->setMark(true, 70, PreciseSlider::GreenMark, QStringLiteral("Recommended"));
    marked->setBand(true, 50, false, QStringLiteral("Occupied"));
    auto* faded = new PreciseSlider;
    faded->setOrientation(Qt::Horizontal);
    faded->setPreciseValue(20);
    faded->setMark(true, 40, PreciseSlider::YellowMark, QString());
    faded->setBand(true, 0, true, QString());
    auto* fixed = new FixedPosSlider;
    fixed->setOrientation(Qt::Horizontal);
    fixed->setPreciseMaximum(20);
    fixed->setPositions({0, 5, 10, 20});
    fixed->setPreciseValue(10);
    auto* label = new QLabel;
    const QString texts[] = {QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")};
    auto* labelled = new LabeledSlider(nullptr, 0, 2, 1, texts, nullptr, nullptr, label, true);
    labelled->setOrientation(Qt::Horizontal);
    for (QWidget* w : std::initializer_list<QWidget*>{marked, faded, fixed, labelled, label}) layout->addWidget(w);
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
