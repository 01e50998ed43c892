// The equalizer as the noise-profile page sets it up (three series in red, green and blue,
// nine points, -100..200 step 5, labels "%1%") and histogram bars, under the current theme.
#include "tools/ui-gallery/gallery.h"

#include "ui/widgets/controls/equalizer_widget.h"
#include "ui/widgets/controls/histogram_widget.h"
#include "ui/widgets/style/application_stylist.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace brelka::gallery {
namespace {

std::unique_ptr<QWidget> equalizer() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    const ThemeColors colors = stylist != nullptr ? stylist->colors() : buildPaletteColors(QPalette());
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(root.get());
    auto* eq = new EqualizerWidget;
    eq->setMinimumSize(360, 200);
    eq->beginUpdate();
    eq->setMinimum(-100);
    eq->setMaximum(200);
    eq->setStep(5);
    EqualizerAppearance a;
    a.gridStep = 50;
    a.referenceValue = 0;
    a.labelStep = 100;
    a.labelFormat = QStringLiteral("%1%");
    a.marginLeft = 2;
    a.marginTop = 4;
    a.marginRight = 2;
    a.marginBottom = 4;
    a.stripStartColor = Qt::black;
    a.stripEndColor = Qt::white;
    a.gridColor = colors.lineLightColor;
    a.referenceLineColor = colors.textQColor;
    a.labelColor = colors.textQColor;
    a.valueTextColor = colors.textQColor;
    a.valueTextOutlineColor = colors.viewBackgroundColor;
    eq->setAppearance(a);
    eq->setPointCount(9);
    eq->setSeriesCount(3);
    const QColor rgb[] = {QColor(230, 60, 60), QColor(60, 200, 60), QColor(70, 110, 240)};
    for (int s = 0; s < 3; ++s) {
        EqualizerSeriesStyle style;
        style.activeColor = rgb[s];
        style.inactiveColor = rgb[s].darker(150);
        style.stripStartColor = Qt::black;
        style.stripEndColor = rgb[s];
        style.editable = s != 2;
        eq->setSeriesStyle(s, style);
        for (int i = 0; i < 9; ++i) {
            EqualizerPointStyle point;
            point.fillColor = rgb[s];
            point.outlineColor = colors.lineDarkColor;
            eq->setPointStyle(s, i, point);
            eq->setValue(s, i, 40 * std::sin(i * 0.7 + s) + 20 * s);
        }
    }
    eq->setPrimarySeries(1);
    eq->endUpdate();
    layout->addWidget(eq);
    auto* bars = new QHBoxLayout;
    const std::pair<QColor, double> levels[] = {{QColor(100, 235, 100), 3}, {QColor(255, 255, 0), 6.5}, {QColor(255, 85, 85), 10}};
    for (const auto& [colour, value] : levels) {
        auto* bar = new HistogramWidget;
        bar->setFixedSize(46, 14);
        bar->setLevel(colour, 0, 10, value);
        bar->setExplanation(QStringLiteral("Noise level"));
        bars->addWidget(bar);
    }
    bars->addStretch();
    layout->addLayout(bars);
    root->resize(root->sizeHint());
    return root;
}

const GalleryScene scene("equalizer", equalizer);

}  // namespace
}  // namespace brelka::gallery
