#include "ui/common/osx_message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>

#include <algorithm>

namespace brelka {
namespace {

constexpr int kWidestLineLetters = 60;
constexpr int kMinimumLabelWidth = 306;
constexpr int kLabelWidthExtra = 4;
constexpr int kLabelBottomMargin = 9;

// The label width for the informative text: the text's widest line plus the label's
// margins, at least 306, plus 4; a text wider than 60 "H" gets the width of the 60 letters.
int informativeLabelWidth(const QLabel* label, const QString& text) {
    const QFontMetrics metrics(QApplication::font());
    const int widest = metrics.horizontalAdvance(QString(kWidestLineLetters, QLatin1Char('H')));
    int lineWidth = 0;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        lineWidth = std::max(lineWidth, metrics.boundingRect(line).width());
    }
    if (lineWidth >= widest) {
        return widest;
    }
    const QMargins margins = label->contentsMargins();
    return std::max(lineWidth + margins.left() + margins.right(), kMinimumLabelWidth) + kLabelWidthExtra;
}

}  // namespace

OSXMessageBox::OSXMessageBox(QWidget* parent, const QString& text, const QString& informativeText)
    : QMessageBox(parent) {
    setIconPixmap(QPixmap(QStringLiteral(":/icons/small/064x064.png")));
    setTextFormat(Qt::PlainText);
    setText(text);
    setInformativeText(informativeText);

    if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        const int width = informativeLabelWidth(label, informativeText);
        QMargins margins = label->contentsMargins();
        margins.setBottom(kLabelBottomMargin);
        label->setContentsMargins(margins);
        label->setWordWrap(true);
        label->setFixedWidth(width);
    }
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setContentsMargins(16, 14, 10, 1);
}

}  // namespace brelka
