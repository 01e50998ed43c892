// PreviewPageToolbar: the toolbar row above the viewer of the filter-settings page. It puts the
// preview selection into the middle of the viewer, starts and stops the preview playback with
// a chosen number of frames, switches the preview on and off, warns when the preview cache is
// too small for smooth playback, chooses a filter-settings check and switches the comparison
// of variants. Commands go to the page, the preview manager and the variant manager; their
// states come back through the slots.
#pragma once

#include "ui/common/meta_types.h"
#include "ui/editor/common_toolbar.h"
#include "ui/editor/viewer_modes.h"

#include <QString>

class LinkLabel;
class MenuButton;
class QAction;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QWheelEvent;
class SquareButton;

namespace brelka {

class ActionsMenu;
class PreviewPage;

}  // namespace brelka

namespace Ui {

// The toolbar's form, built in code.
class previewPageToolbar {
public:
    QHBoxLayout* hboxLayout = nullptr;
    QWidget* buttonsWidget = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    QToolButton* putSelectionButton = nullptr;
    MenuButton* playStopButton = nullptr;
    SquareButton* toggleAutoPreviewButton = nullptr;
    QWidget* cacheLowWarningWidget = nullptr;
    QLabel* cacheLowWarningIconLabel = nullptr;
    LinkLabel* cacheLowWarningLabel = nullptr;
    QWidget* rightButtonsWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    MenuButton* filterSettingsCheckButton = nullptr;
    SquareButton* compareButton = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

}  // namespace Ui

namespace brelka {

class PreviewPageToolbar : public CommonToolbar, public Ui::previewPageToolbar {
    Q_OBJECT

public:
    // Columns of the playback menu.
    static constexpr int kCommandColumn = 0;
    static constexpr int kRadiusColumn = 1;
    // The playback radius that plays all frames.
    static constexpr int kAllFramesRadius = 5;

    explicit PreviewPageToolbar(QWidget* parent = nullptr);
    ~PreviewPageToolbar() override;

    void attach() override;
    void updateDPI() override;

    PreviewPage* previewPage() const { return previewPage_; }
    ActionsMenu* playMenu() const { return playMenu_; }
    ActionsMenu* filterCheckMenu() const { return filterCheckMenu_; }
    QAction* playAction() const { return playAction_; }
    QAction* stopCurrentAction() const { return stopCurrentAction_; }
    QAction* stopInitialAction() const { return stopInitialAction_; }

    // "Play All " for the all-frames radius, else "Play  " and the 2r + 1 frames.
    static QString playButtonText(int radius);

signals:
    void putSelectionRequested();
    void startPlaybackRequested(brelka::Int radius);
    void stopPlaybackCurrentRequested();
    void stopPlaybackInitialRequested();

public slots:
    void onToggleAutoPreviewButtonToggled(bool on);
    void onAutoPreviewToggled(brelka::Bool on);
    void onStylistStyleChanged();
    void onComparisonToggled(bool on);
    void onPreviewModeChanged(brelka::PreviewMode mode, brelka::PreviewMode previous);
    void onFilterSettingsCheckButtonClicked();
    void onStopCheckActionTriggered();
    void onPlayStopButtonToggled(bool checked);
    void onPlayActionTriggered();
    void onPlayActionWithRadiusTriggered(int radius);
    void onPlaybackStarted();
    void onPlaybackStopped();
    void onCacheLowWarningLinkActivated();
    void onFilterSettingsCheckButtonWheenEvent(QWheelEvent* event);

protected slots:
    void updateControlsState() override;

private:
    // The stored playback radius (the default without preferences).
    static int storedRadius();
    // Stores the radius, asks for a playback with it and shows it on the button.
    void startPlayback(int radius);
    void refreshPlayButtonText();

    PreviewPage* previewPage_ = nullptr;
    ActionsMenu* playMenu_ = nullptr;
    ActionsMenu* filterCheckMenu_ = nullptr;
    QAction* playAction_ = nullptr;
    QAction* stopCurrentAction_ = nullptr;
    QAction* stopInitialAction_ = nullptr;
};

}  // namespace brelka
