// The icon sheet: every compiled-in icon, its design-size image and its twice-size image
// (both shown at their own pixel size), on a light and on a dark panel, with its name.
#include "tools/ui-gallery/gallery.h"

#include "ui/common/utilities.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace brelka::gallery {
namespace {

// Paints a grid of icons twice, on a light panel at the left and on a dark one at the right. The
// constructor reads the file names from the small-icon folder and fixes the widget's size from
// their number; painting then loads both images by the same name. An icon that exists only in the
// large folder is therefore not shown.
class IconSheet : public QWidget {
public:
    IconSheet() {
        names_ = QDir(QString::fromLatin1(kSmallIconFolder)).entryList(QDir::Files, QDir::Name);
        // Rounds up to whole rows: 11 names give (11 + 4) / 5 = 3 rows, 10 give 2, and an empty
        // folder gives 0.
        rows_ = (int(names_.size()) + kColumns - 1) / kColumns;
        setFixedSize(2 * kColumns * kCellWidth, rows_ * kCellHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font = painter.font();
        font.setPixelSize(9);
        painter.setFont(font);
        const int half = kColumns * kCellWidth;
        painter.fillRect(0, 0, half, height(), QColor(0xec, 0xec, 0xec));
        painter.fillRect(half, 0, half, height(), QColor(0x48, 0x48, 0x48));
        for (int i = 0; i < names_.size(); ++i) {
            const QString& name = names_[i];
            const QPixmap small(QString::fromLatin1(kSmallIconFolder) + name);
            QPixmap large(QString::fromLatin1(kLargeIconFolder) + name);
            for (int panel = 0; panel < 2; ++panel) {
                // The column and row follow from the index: icon 7 is in column 2 of row 1, so it
                // starts at x = 264, y = 108 on the light panel and at x = 660 + 264 = 924 on the
                // dark one.
                const int x = panel * half + (i % kColumns) * kCellWidth;
                const int y = (i / kColumns) * kCellHeight;
                painter.setPen(panel == 0 ? QColor(0x30, 0x30, 0x30) : QColor(0xe0, 0xe0, 0xe0));
                // The label drops the last four characters of the file name, which fits a suffix
                // such as ".png".
                painter.drawText(QRect(x + 4, y + 2, kCellWidth - 8, 12), Qt::AlignLeft | Qt::AlignVCenter,
                                 name.left(name.size() - 4));
                QPixmap one = small;
                // With a ratio of 1, one image pixel takes one unit of the painter, so the
                // twice-size image appears at its full pixel size and not scaled down.
                one.setDevicePixelRatio(1.0);
                painter.drawPixmap(x + 4, y + 16, one);
                if (!large.isNull()) {
                    large.setDevicePixelRatio(1.0);
                    // At least 16 units are kept for the small image, so narrow icons do not pull
                    // the large one closer: a width of 12 puts it at x + 26, a width of 24 at x +
                    // 34.
                    painter.drawPixmap(x + 4 + qMax(one.width(), 16) + 6, y + 16, large);
                } else {
                    painter.drawText(QRect(x + 4, y + kCellHeight - 14, kCellWidth - 8, 12),
                                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("(small only)"));
                }
            }
        }
    }

private:
    static constexpr int kColumns = 5;
    static constexpr int kCellWidth = 132;
    static constexpr int kCellHeight = 108;
    QStringList names_;
    int rows_ = 0;
};

const GalleryScene icons("icons", [] { return std::make_unique<IconSheet>(); });

}  // namespace
}  // namespace brelka::gallery
