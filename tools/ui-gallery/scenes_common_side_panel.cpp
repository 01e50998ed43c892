// The four viewer-mode menus of the common side panel, side by side as they open, and a
// common toolbar with two status icons at its right end.
#include "tools/ui-gallery/gallery.h"

#include "ui/editor/common_side_panel.h"
#include "ui/editor/common_toolbar.h"
#include "ui/widgets/controls/actions_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

QPixmap statusPixmap(int width, const QColor& colour) {
    QPixmap pixmap(width, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, 15), 4, 4);
    return pixmap;
}

// The toolbars of this system fill no status icons; the scene's bar shows two.
class StatusToolbar : public CommonToolbar {
public:
    explicit StatusToolbar(QWidget* parent) : CommonToolbar(parent) {
        statusIcons_.insert(1, {statusPixmap(16, QColor(0x3c, 0xa0, 0x50)), QStringLiteral("ready"),
                                QStringLiteral("Ready")});
        statusIcons_.insert(2, {statusPixmap(24, QColor(0xe0, 0x8a, 0x20)), QStringLiteral("busy"),
                                QStringLiteral("Busy")});
    }
};

std::unique_ptr<QWidget> commonSidePanelMenus() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(root.get());
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    auto* panel = new CommonSidePanel(root.get());
    panel->hide();
    for (ActionsMenu* menu : {panel->frequencyModesMenu(), panel->yModesMenu(), panel->crModesMenu(),
                              panel->cbModesMenu()}) {
        menu->setCurrentActionCode(0);
        menu->ensurePolished();
        menu->adjustSize();
        const QPixmap picture = menu->grab();
        auto* label = new QLabel(root.get());
        label->setPixmap(picture);
        label->setFixedSize(picture.size() / picture.devicePixelRatio());
        row->addWidget(label, 0, Qt::AlignTop);
    }
    auto* toolbar = new StatusToolbar(root.get());
    toolbar->setFixedHeight(32);
    column->addWidget(toolbar);
    root->adjustSize();
    return root;
}

const GalleryScene scene("common_side_panel_menus", commonSidePanelMenus);

}  // namespace
}  // namespace brelka::gallery
