/*
 * Draws a toolbar's status icons against its right end and keeps their tool tips up while the
 * pointer stays still. paintEvent and event both take positions from iconPosition and walk the map
 * in key order, so an index means the same icon in both. A shown tip starts a timer whose slot
 * posts a fresh tool-tip event, which comes back through event() and starts the next round.
 */
#include "ui/editor/common_toolbar.h"

#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_editor_page.h"

#include <QCoreApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace brelka {
namespace {

QSize logicalSize(const QPixmap& pixmap) {
    // Pixmap sizes count device pixels: 32 pixels at ratio 2 take 16 logical ones. A ratio of zero
    // or less counts as 1, which avoids a division by zero.
    const qreal ratio = pixmap.devicePixelRatio() > 0 ? pixmap.devicePixelRatio() : 1.0;
    return QSize(int(pixmap.width() / ratio), int(pixmap.height() / ratio));
}

}  // namespace

CommonToolbar::CommonToolbar(QWidget* parent) : QWidget(parent), DPICapable(this) {}

CommonToolbar::~CommonToolbar() = default;

BaseFiltrationTaskEditorForm* CommonToolbar::editorWindow() const {
    return page_ != nullptr ? page_->editorWindow() : nullptr;
}

ZkTask* CommonToolbar::task() const { return editorWindow() != nullptr ? editorWindow()->task() : nullptr; }

void CommonToolbar::attach() {
    if (BaseFiltrationTaskEditorForm* window = editorWindow()) {
        connect(window, &BaseFiltrationTaskEditorForm::controlsStateChanged, this,
                &CommonToolbar::updateControlsState);
    }
}

QPoint CommonToolbar::iconPosition(int index) const {
    const QList<StatusIcon> icons = statusIcons_.values();
    int total = 0;
    for (const StatusIcon& icon : icons) total += logicalSize(icon.pixmap).width();
    // Leaves 8 pixels at the right and 2 between icons. Two icons 16 wide in a bar 200 wide start
    // at 200 - 8 - 32 - 4 + 2 = 158 and at 176, so the second ends at 192.
    int x = width() - 8 - total - 2 * int(icons.size()) + 2;
    for (int i = 0; i < index && i < icons.size(); ++i) x += logicalSize(icons[i].pixmap).width() + 2;
    const int h = index >= 0 && index < icons.size() ? logicalSize(icons[index].pixmap).height() : 0;
    return QPoint(x, (height() - h) / 2);
}

void CommonToolbar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (statusIcons_.isEmpty()) return;
    QPainter painter(this);
    int index = 0;
    for (const StatusIcon& icon : std::as_const(statusIcons_)) painter.drawPixmap(iconPosition(index++), icon.pixmap);
}

bool CommonToolbar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !statusIcons_.isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint position = mapFromGlobal(QCursor::pos());
        int index = 0;
        for (const StatusIcon& icon : std::as_const(statusIcons_)) {
            // Hit-tested at the pixmap's pixel size.
            if (QRect(iconPosition(index++), icon.pixmap.size()).contains(position)) {
                QToolTip::showText(help->globalPos(), icon.toolTip, this);
                toolTipPos_ = help->globalPos();
                QTimer::singleShot(kToolTipRefreshMs, this, &CommonToolbar::onRefreshToolTipTimeout);
                return true;
            }
        }
    }
    return QWidget::event(event);
}

bool CommonToolbar::refreshToolTip(QPoint globalPos) {
    // A pointer that has moved, or a tip that is gone, ends the rounds.
    if (globalPos != toolTipPos_ || !QToolTip::isVisible()) return false;
    QCoreApplication::postEvent(this, new QHelpEvent(QEvent::ToolTip, mapFromGlobal(globalPos), globalPos));
    return true;
}

void CommonToolbar::onRefreshToolTipTimeout() { refreshToolTip(QCursor::pos()); }

}  // namespace brelka
