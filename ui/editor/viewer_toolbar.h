// ViewerToolbar: the thin bar above an editor page's viewer: the zoom menu, the viewer-mode
// menu (mode and split layout), the panning and alpha toggles, the level-adjustment slider
// with its reset button and the read-outs (selection size, the pixel under the pointer, the
// frame's size line). It changes nothing itself: its signals go to the page, which forwards
// them to its views and mirrors the viewer's state back through the slots.
#pragma once

#include "engine/core/image_types.h"
#include "ui/common/meta_types.h"
#include "ui/widgets/style/dpi_capable.h"

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>

class MenuButton;
class QAbstractButton;
class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace brelka {
class BaseFiltrationTaskEditorForm;
class Image;
class PreciseSlider;
class ZkTask;
}  // namespace brelka

namespace Ui {

// The toolbar's form, built in code.
class ViewerToolbar {
public:
    QVBoxLayout* vboxLayout = nullptr;
    QWidget* viewerToolbarWidget = nullptr;
    QHBoxLayout* viewerToolbarWidgetLayout = nullptr;
    QWidget* viewerControlsWidget = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QWidget* zoomButtonWidget = nullptr;
    MenuButton* zoomButton = nullptr;
    QWidget* viewerModeWidget = nullptr;
    MenuButton* viewerModeButton = nullptr;
    QWidget* dragButtonWidget = nullptr;
    QToolButton* dragButton = nullptr;
    QWidget* alphaButtonWidget = nullptr;
    QToolButton* alphaButton = nullptr;
    QFrame* buttonsLine = nullptr;
    QWidget* levelAdjustmentWidget = nullptr;
    brelka::PreciseSlider* levelAdjustmentSlider = nullptr;
    QToolButton* resetLevelAdjustmentButton = nullptr;
    QFrame* levelsPresetLine = nullptr;
    QWidget* whWidget = nullptr;
    QHBoxLayout* hboxLayout1 = nullptr;
    QLabel* wLabel = nullptr;
    QLabel* hLabel = nullptr;
    QFrame* whLine = nullptr;
    QWidget* rgbWidget = nullptr;
    QHBoxLayout* hboxLayout2 = nullptr;
    QLabel* rLabel = nullptr;
    QLabel* gLabel = nullptr;
    QLabel* bLabel = nullptr;
    QFrame* sizeLeftLine = nullptr;
    QWidget* sizeWidget = nullptr;
    QHBoxLayout* hboxLayout3 = nullptr;
    QLabel* sizeLabel = nullptr;
    QFrame* sizeLine = nullptr;
    QWidget* isoWidget = nullptr;
    QHBoxLayout* hboxLayout4 = nullptr;
    QLabel* isoLabel = nullptr;
    QFrame* isoLine = nullptr;
    QWidget* infoButtonWidget = nullptr;
    QHBoxLayout* infoButtonLayout = nullptr;
    QToolButton* imageInfoButton = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

}  // namespace Ui

namespace brelka {

class ViewerToolbar : public QWidget, public DPICapable, public Ui::ViewerToolbar {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // Groups (columns) of the two menus.
    static constexpr int kZoomLevelColumn = 0;
    static constexpr int kZoomCommandColumn = 1;
    static constexpr int kModeColumn = 0;
    static constexpr int kLayoutColumn = 1;
    static constexpr int kNeutralLevel = 50;

    explicit ViewerToolbar(QWidget* parent = nullptr);
    ~ViewerToolbar() override;

    // The screen-resolution hook: the icons, then the image facts again.
    void updateDPI() override;

    // The editor window the toolbar reads its task and image from; set before attaching.
    BaseFiltrationTaskEditorForm* editor = nullptr;
    QAction* zoomToFitAction = nullptr;

    // Connects the editor window's source-image, task and mode signals.
    void attachToEditor();
    // Appends a zoom level to column 0 of the zoom menu; factor 1 stands between separators.
    void addZoomLevel(int code, double factor);
    void setViewerModeItemsVisible(const QList<int>& modes, bool visible);
    // The items of column 0 (modes) or 1 (layouts) of the viewer-mode menu.
    QList<QAction*> viewerModeColumnItems(int column) const;
    void setLayoutColumnEnabled(bool enabled);
    void setViewerModeButtonEnabled(bool enabled);

    // "Frame: 1920x1080, 8-bit RGB"; "Fields" halves the height and adds "x2".
    static QString sizeLineText(int64_t width, int64_t height, ImageField field, int bitDepthCode, bool mono);
    // The zoom item text: the factor in per cent rounded to one decimal.
    static QString zoomLevelText(double factor);
    // A read-out value: rounded down to two decimals, shortest form, six significant digits.
    static QString readOutValue(float value);

signals:
    void zoomToFitTriggered();
    void zoomIndexChanged(int zoomIndex);
    void viewerModeChanged(int viewerMode, int viewerLayout);
    void panningModeChanged(bool isPanning);
    void alphaModeChanged(bool useAlpha);
    void levelAdjustmentChanged(int levelAdjustment);
    void needToSetFocusOnViewerArea();

public slots:
    void setZoomIndex(int index);
    void setViewerMode(int viewerMode, int viewerLayout);
    void setLevelAdjustment(int value);
    void setPanningMode(bool on);
    void setAlphaMode(bool on);
    void onImageInfoButtonClicked();
    void onSrcImageChanged(bool mainImageChanged);
    void onImageChanged();
    void onResetLevelAdjustmentButtonClicked();
    void onTaskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask);
    void onAfterTaskChanged();
    void onViewerModeCurrentChanged();
    void onEditorModeChanged();
    void onDragButtonToggled(bool checked);
    void updateCoordsOrSize(brelka::Bool workingWithSize, QPoint coords, QSize size, float red, float green,
                            float blue, float alpha, QSize picSize, int bitDepth);

private:
    // The editor task's current frame, or null.
    const Image* currentImage() const;
    void showAlphaToggleFor(const Image* image);
    void setImageControlsVisible(bool visible);
    void fixReadOutWidths();

    QList<QAction*> modeItems_;
    QList<QAction*> layoutItems_;
};

}  // namespace brelka
