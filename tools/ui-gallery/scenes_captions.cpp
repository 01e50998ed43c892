// The captions of the zoom views over a generated picture: a label in every alignment, a
// hint with both caption blocks near each edge of the viewport, and progress bars at
// 40 percent and busy.
#include "tools/ui-gallery/gallery.h"

#include "ui/widgets/views/scene_items.h"
#include "ui/widgets/views/view_labels.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLinearGradient>
#include <QVBoxLayout>

#include <vector>

namespace brelka::gallery {
namespace {

// Holds the scene and the progress bars, which go before the scene, the scene before the view.
class CaptionsScene : public QWidget {
public:
    // The scene rectangle starts at 0, 0 and has the size of the view, which has no frame or
    // scroll bars, so scene coordinates below are also viewport pixels.
    CaptionsScene() : scene(std::make_unique<QGraphicsScene>(0, 0, 560, 400)) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        auto* view = new QGraphicsView(scene.get());
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        view->setFixedSize(560, 400);
        (new QVBoxLayout(this))->addWidget(view);
        QLinearGradient ramp(0, 0, 560, 400);
        ramp.setColorAt(0, QColor(30, 60, 90));
        ramp.setColorAt(1, QColor(200, 190, 160));
        scene->addRect(0, 0, 560, 400, Qt::NoPen, ramp);
        // Alignments 0 to 3 go with the four corners, 4 pixels in from the edges (556 = 560 - 4,
        // 396 = 400 - 4); alignment 4 stands on the top edge.
        const struct {
            int alignment;
            double x, y;
            const char* suffix;
            bool source;
        } labels[] = {{0, 4, 4, "", false}, {1, 556, 4, "B", false}, {2, 4, 396, "", true},
                      {3, 556, 396, "2", false}, {4, 250, 4, "", true}};
        for (const auto& l : labels) {
            auto* label = new ZoomViewLabelGraphicsItem(view, nullptr, scene.get());
            label->updateCaption(l.source, QLatin1String(l.suffix));
            label->setPosition(l.alignment, l.x, l.y);
            // Stacking order: the backdrop at the default 0, hints at 2, labels at 3 and progress
            // bars at 4.
            label->setZValue(3);
        }
        // Anchors near the top, bottom, left and right edges in turn; the last ends at x = 550, 10
        // pixels short of the right edge.
        const QRect anchors[] = {QRect(350, 12, 70, 30), QRect(200, 350, 80, 40), QRect(10, 150, 60, 40),
                                 QRect(490, 150, 60, 40)};
        for (const QRect& anchor : anchors) {
            auto* hint = new HintGraphicsItem(view, nullptr, scene.get());
            hint->setPen(QPen(QColor(255, 220, 0), 1));
            hint->setFrameVisible(true);
            hint->setFrameColor(Qt::black);
            hint->setLowerText(QStringLiteral("Noise sample\nLow contrast"), 0);
            hint->setLowerColor(QColor(255, 220, 0));
            hint->setUpperText(QStringLiteral("Main Sample"));
            hint->setUpperColor(Qt::white);
            hint->setShowLowerText(true);
            hint->setShowUpperText(true);
            hint->setAnchorRect(anchor);
            hint->setZValue(2);
        }
        for (int i = 0; i < 2; ++i) {
            auto bar = std::make_unique<ZoomViewProgressBar>(nullptr, view);
            // The scene receives the two graphics items, while the object that drives them stays
            // with this widget in bars.
            scene->addItem(bar->frame());
            scene->addItem(bar->bar());
            bar->setColors(QColor(20, 20, 20), QColor(80, 200, 255));
            // The bars are 20 high and start at y = 150 and 180, which leaves a gap of 10 between
            // them.
            bar->setGeometry(QRectF(170, 150 + 30 * i, 220, 20), 1);
            // The first bar shows 40 percent; the second is the busy one.
            bar->setProgress(i == 1, 40);
            // A picture shows the bar as it stands once faded in.
            for (QGraphicsRectItem* item : {bar->frame(), bar->bar()}) {
                // brush() returns a copy, so the opaque colour takes effect only through
                // setBrush() below.
                QBrush brush = item->brush();
                QColor colour = brush.color();
                colour.setAlpha(255);
                brush.setColor(colour);
                item->setBrush(brush);
            }
            bar->setZValue(4);
            bars.push_back(std::move(bar));
        }
    }

private:
    // Members are destroyed in reverse order, then the QWidget base deletes its child view. Keep
    // bars declared after scene: a QGraphicsScene deletes the items it still holds, and the bars
    // must be gone before that.
    std::unique_ptr<QGraphicsScene> scene;
    std::vector<std::unique_ptr<ZoomViewProgressBar>> bars;
};

const GalleryScene captions("captions", [] { return std::unique_ptr<QWidget>(new CaptionsScene); });

}  // namespace
}  // namespace brelka::gallery
