#include "ui/common/button_row.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QMetaObject>
#include <QWidget>

#include <algorithm>

namespace brelka {
namespace {

constexpr int kTextPadding = 18;
constexpr int kIconPadding = 22;
constexpr int kFramePadding = 6;
constexpr int kButtonGap = 4;

QList<QAbstractButton*> visibleChildButtons(const QWidget* widget) {
    QList<QAbstractButton*> buttons =
        widget->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    buttons.erase(std::remove_if(buttons.begin(), buttons.end(),
                                 [widget](const QAbstractButton* b) { return !b->isVisibleTo(widget); }),
                  buttons.end());
    return buttons;
}

// The square button class sits above this target; it is recognised by its class name, in
// whatever namespace it is declared.
bool isSquareButton(const QAbstractButton* button) {
    for (const QMetaObject* meta = button->metaObject(); meta != nullptr; meta = meta->superClass()) {
        const QLatin1String name(meta->className());
        if (name == QLatin1String("SquareButton") || name.endsWith(QLatin1String("::SquareButton"))) {
            return true;
        }
    }
    return false;
}

}  // namespace

int buttonWidth(const QAbstractButton* button) {
    int width = QFontMetrics(button->font()).horizontalAdvance(button->text());
    width += button->icon().isNull() ? kTextPadding : button->iconSize().width() + kIconPadding;
    if (!isSquareButton(button)) {
        width += kFramePadding;
    }
    return width;
}

void maxButtonWidth(const QWidget* widget, int& width) {
    for (const QAbstractButton* button : visibleChildButtons(widget)) {
        width = std::max(width, buttonWidth(button));
    }
}

void layoutButtonRow(QWidget* widget, int buttonWidth) {
    QList<QAbstractButton*> buttons = visibleChildButtons(widget);
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const QAbstractButton* a, const QAbstractButton* b) { return a->x() < b->x(); });
    int x = 0;
    for (QAbstractButton* button : buttons) {
        button->setGeometry(x, button->y(), buttonWidth, button->height());
        x += buttonWidth + kButtonGap;
    }
    widget->setFixedWidth(x);
}

}  // namespace brelka
