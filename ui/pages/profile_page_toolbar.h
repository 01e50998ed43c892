// ProfilePageToolbar: the toolbar above the views of the noise-profile page. Its buttons start
// automatic profile building (with a menu for the choice of frame), load a profile, switch
// the generic profile on or off, switch the Profile Check preview and toggle the comparison
// of profile variants. Every command goes to the page or to the window's variant manager;
// their states come back into the buttons with the buttons' signals blocked.
#pragma once

#include "ui/common/meta_types.h"
#include "ui/editor/common_toolbar.h"
#include "ui/editor/viewer_modes.h"

class MenuButton;
class QAction;
class QHBoxLayout;
class QSpacerItem;
class SquareButton;

namespace brelka {

class ActionsMenu;
class ProfilePage;

}  // namespace brelka

namespace Ui {

// The toolbar's form, built in code. `buttonsWidget` has no layout: its buttons stand at
// fixed places.
class profilePageToolbar {
public:
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* buttonsWidget = nullptr;
    MenuButton* autoProfileButton = nullptr;
    SquareButton* loadProfileButton = nullptr;
    SquareButton* autoMatchButton = nullptr;
    SquareButton* genericProfileButton = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QWidget* rightButtonsWidget = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QWidget* profileCheckWidget = nullptr;
    MenuButton* profileCheckButton = nullptr;
    SquareButton* compareButton = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

}  // namespace Ui

namespace brelka {

class ProfilePageToolbar : public CommonToolbar, public Ui::profilePageToolbar {
    Q_OBJECT

public:
    // Codes of the Auto Profile menu.
    static constexpr int kMostNoisyFrameEntry = 0;
    static constexpr int kCurrentFrameEntry = 1;

    explicit ProfilePageToolbar(QWidget* parent = nullptr);
    ~ProfilePageToolbar() override;

    QWidget* buttonRow() const override;
    void attach() override;

    ProfilePage* profilePage() const { return profilePage_; }
    ActionsMenu* autoProfileMenu() const { return autoProfileMenu_; }
    QAction* mostNoisyFrameAction() const { return mostNoisyFrameAction_; }
    QAction* currentFrameAction() const { return currentFrameAction_; }

public slots:
    void onAutoProfileButtonClicked();
    void onComparisonToggled(bool isComparing);
    void onTaskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask);
    void onPreviewModeChanged(brelka::PreviewMode mode, brelka::PreviewMode previous);
    void onStylistStyleChanged();
    void onProfileChanged();

protected slots:
    void updateControlsState() override;

private:
    void showGenericProfile(ZkTask* task, bool requireReady);

    ProfilePage* profilePage_ = nullptr;
    ActionsMenu* autoProfileMenu_ = nullptr;
    QAction* mostNoisyFrameAction_ = nullptr;
    QAction* currentFrameAction_ = nullptr;
};

}  // namespace brelka
