// The beginner-mode note: "Currently working in Beginner Mode." and a link that asks for
// advanced mode, in the theme's link colour.
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class ModeCommentWidget;
}

namespace brelka {

class ModeCommentLabel : public QWidget {
    Q_OBJECT

public:
    explicit ModeCommentLabel(QWidget* parent = nullptr);
    ~ModeCommentLabel() override;

    // The rich text for a link colour (#rrggbb or any sheet colour text).
    static QString commentText(const QString& linkColor);

signals:
    void switchToAdvancedModeRequested();

public slots:
    void onStylistStyleChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::ModeCommentWidget> ui_;
};

}  // namespace brelka
