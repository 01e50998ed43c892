// Scenes of the interface's common widgets.
#include "tools/ui-gallery/gallery.h"

#include "ui/common/line_edit_ex.h"

#include <QVBoxLayout>
#include <QWidget>

namespace brelka::gallery {
namespace {

// Stacks three line edits in one column: one filled with a long path, one empty that shows its
// placeholder, and one disabled but still holding text. The lambda hands the finished widget to
// the scene as a unique pointer, and the layout makes the edits children of that widget.
const GalleryScene lineEditEx("line-edit-ex", [] {
    auto widget = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(widget.get());
    auto* filled = new LineEditEx;
    filled->setText(QStringLiteral("/Users/editor/Brelka Video v5 for Premiere/Profiles"));
    auto* empty = new LineEditEx;
    empty->setPlaceholderText(QStringLiteral("Drop a folder here"));
    auto* disabled = new LineEditEx;
    disabled->setText(QStringLiteral("/Library/Application Support"));
    disabled->setEnabled(false);
    for (QWidget* edit : {static_cast<QWidget*>(filled), static_cast<QWidget*>(empty),
                          static_cast<QWidget*>(disabled)}) {
        layout->addWidget(edit);
    }
    // The height comes from the layout's hint, so this follows the additions; the width stays at
    // 360.
    widget->resize(360, widget->sizeHint().height());
    return widget;
});

}  // namespace
}  // namespace brelka::gallery
