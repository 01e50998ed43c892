// The equalizer as the noise-profile page sets it up (three series in red, green and blue,
// nine points, -100..200 step 5, labels "%1%") and histogram bars, under the current theme.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/samples.h"

#include "ui/widgets/controls/equalizer_widget.h"
#include "ui/widgets/controls/histogram_widget.h"
#include "ui/widgets/style/application_stylist.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace brelka::gallery {
namespace {

// Shows an equalizer above a row of three level bars, coloured for the current theme. The colours
// are settled first, because the shared sample helper needs them to set up the equalizer's series.
// The root is sized at the end from the hint of the filled layout.
std::unique_ptr<QWidget> equalizer() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    // Without a current stylist the colours are derived from a default palette, so the scene can
    // still be built.
    const ThemeColors colors = stylist != nullptr ? stylist->colors() : buildPaletteColors(QPalette());
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(root.get());
    auto* eq = new EqualizerWidget;
    eq->setMinimumSize(360, 200);
    samples::setUpEqualizer(*eq, colors, {40, true, 1});
    layout->addWidget(eq);
    auto* bars = new QHBoxLayout;
    // Levels on the bars' scale of 0 to 10: 3, 6.5 and 10 stand at 30, 65 and 100 percent, the
    // last at the very end of the range.
    const std::pair<QColor, double> levels[] = {{QColor(100, 235, 100), 3}, {QColor(255, 255, 0), 6.5}, {QColor(255, 85, 85), 10}};
    for (const auto& [colour, value] : levels) {
        auto* bar = new HistogramWidget;
        bar->setFixedSize(46, 14);
        bar->setLevel(colour, 0, 10, value);
        bar->setExplanation(QStringLiteral("Noise level"));
        bars->addWidget(bar);
    }
    // The stretch takes the spare width, so the fixed-size bars stay together at the left.
    bars->addStretch();
    layout->addLayout(bars);
    root->resize(root->sizeHint());
    return root;
}

const GalleryScene scene("equalizer", equalizer);

}  // namespace
}  // namespace brelka::gallery
