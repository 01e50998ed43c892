// The tab widget with its corner menu button, an icon widget and a draggable scroll area
// between its two scroll buttons (the lower one disabled: the separator line), under the
// current theme.
#include "tools/ui-gallery/gallery.h"

#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/sidepanel/draggable_scroll_area.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

std::unique_ptr<QWidget> tabs() {
    auto root = std::make_unique<QWidget>();
    root->setObjectName(QStringLiteral("editorWidget"));
    root->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(root.get());
    auto* tabWidget = new ZkTabWidget;
    tabWidget->addTab(new QLabel(QStringLiteral("Simple settings")), QStringLiteral("Simple"));
    tabWidget->addTab(new QWidget, QStringLiteral("Advanced"));
    tabWidget->addTab(new QWidget, QStringLiteral("Disabled"));
    tabWidget->setTabEnabled(2, false);
    tabWidget->createTopRightButton();
    tabWidget->setFixedSize(340, 80);
    layout->addWidget(tabWidget);
    layout->addWidget(new ZkIconWidget(nullptr, QStringLiteral("Help.png")));

    auto* up = new ScrollButton;
    up->setFixedSize(340, 12);
    auto* area = new DraggableScrollArea;
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    for (int i = 1; i <= 8; ++i) rows->addWidget(new QLabel(QStringLiteral("Row %1 of the panel").arg(i)));
    content->adjustSize();
    area->setWidget(content);
    area->setFixedSize(340, 90);
    // The panel's own background shows through, as in the side panels.
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->installDragFilter();
    auto* down = new ScrollButton;
    down->setDirection(1);
    down->setSeparatorWhenDisabled(true);
    down->setSeparatorMargins(4, 4);
    down->setFixedSize(340, 12);
    // As at the end of the content: the way down is closed.
    down->setEnabled(false);
    layout->addWidget(up);
    layout->addWidget(area);
    layout->addWidget(down);
    root->resize(root->sizeHint());
    return root;
}

const GalleryScene scene("tabs", tabs);

}  // namespace
}  // namespace brelka::gallery
