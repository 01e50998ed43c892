// FlatGroupBox: a titled container without a box: the title at the top left and an etched
// two-colour line from the title's end to the right edge; the contents sit below.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QColor>
#include <QWidget>

// In the global namespace: the style sheet selects it by its class name (see labels.h).
class FlatGroupBox : public QWidget, public brelka::DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit FlatGroupBox(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return title_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onStylistStyleChanged();

private:
    void updateMargins();

    QString title_;
    QColor upperColor_;
    QColor lowerColor_;
};

namespace brelka {
using ::FlatGroupBox;
}  // namespace brelka
