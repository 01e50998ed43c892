// VariantToolbar: the row above a page's viewer with one button per variant of the task:
// a click switches to the variant, holding the right button shows it for the time being,
// the small button beside it removes it, and the add button makes a new variant (at most
// four). VerticalScrollPanel: a side-panel section that scrolls its content with an up and a
// down button instead of a scroll bar.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QMouseEvent;
class QToolButton;
class QVBoxLayout;
class SidePanelScrollArea;
class SquareButton;

namespace brelka {

class BaseFiltrationTaskEditorForm;
class CommonEditorPage;
class ScrollButton;
class ZkTask;

class VariantToolbar : public QWidget, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    static constexpr int kMaxVariants = 4;

    struct VariantRecord {
        QWidget* frame = nullptr;
        SquareButton* switchButton = nullptr;
        QToolButton* removeButton = nullptr;
    };

    explicit VariantToolbar(QWidget* parent = nullptr);
    ~VariantToolbar() override;

    // The screen-resolution hook: the icons, the add button's width and the layout again.
    void updateDPI() override;
    void attach(BaseFiltrationTaskEditorForm* editorWindow, int pageIndex);

    BaseFiltrationTaskEditorForm* editor() const { return editor_; }
    int pageIndex() const { return pageIndex_; }
    bool isActive() const { return active_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QWidget* buttonsContainer() const { return buttonsContainer_; }
    QToolButton* addButton() const { return addButton_; }
    const QList<VariantRecord>& variantButtons() const { return records_; }

public slots:
    void updateControlsState();
    void onTaskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask);
    void onAfterTaskChanged();
    void onVariantActivated(brelka::ZkTask* task, int previous, int current);
    void onVariantAdded(brelka::ZkTask* task, int index);
    void onVariantRemoved(brelka::ZkTask* task, int index);
    void onVariantSwitchButtonPressed(QMouseEvent* event);
    void onVariantSwitchButtonReleased(QMouseEvent* event);
    void onVariantRemoveButtonClicked();
    void onStylistStyleChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZkTask* task() const;
    VariantRecord createRecord(int index);
    void deleteRecord(const VariantRecord& record);
    void refreshVariant(int index);
    void refreshAll();
    void layOut();
    int indexOfSwitchButton(QObject* button) const;

    BaseFiltrationTaskEditorForm* editor_ = nullptr;
    int pageIndex_ = -1;
    CommonEditorPage* page_ = nullptr;
    bool active_ = true;
    QLabel* titleLabel_ = nullptr;
    QWidget* buttonsContainer_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QList<VariantRecord> records_;
    QColor lineColor1_;
    QColor lineColor2_;
};

class VerticalScrollPanel : public QWidget {
    Q_OBJECT

public:
    explicit VerticalScrollPanel(QWidget* parent = nullptr);

    QVBoxLayout* verticalLayout = nullptr;
    ScrollButton* scrollUpButton = nullptr;
    QWidget* scrollAreaContainer = nullptr;
    ::SidePanelScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    ScrollButton* scrollDownButton = nullptr;
};

}  // namespace brelka
