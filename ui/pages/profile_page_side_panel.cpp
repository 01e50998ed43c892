/*
 * Builds the side panel shared by the editor modes and keeps its controls and the current profile
 * in step. Profile changes arrive from the task through onProfileChanged(), which fills the
 * controls; user changes arrive from the scroll area through updateProfileFromControls(), which
 * records history and replaces the profile. The counter updating_ breaks the loop between the two
 * directions, and applying_ marks a replacement that the panel itself started. A slider drag is
 * gathered into one history entry through dragPending_ and dragStart_. Tuning widgets may be
 * absent, so they are tested for null, and they must exist before attach() connects them.
 */
#include "ui/pages/profile_page_side_panel.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "engine/profile/building/profile_analysis.h"
#include "host/tasks/preview_manager.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/profile_variant.h"
#include "host/tasks/zk_task.h"
#include "ui/common/hooks.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/side_panel_helpers.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/edit_handlers.h"
#include "ui/widgets/controls/file_name_edit_with_popup.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/mode_comment_label.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/style/application_stylist.h"

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using brelka::AdvancedLineEdit;
using brelka::AdvancedPlainTextEdit;
using brelka::DoubleClickableLabel;
using brelka::FileNameEditWithPopup;
using brelka::ModeCommentLabel;
using brelka::VerticalScrollPanel;

// Compared with the page's preview mode to decide the check box, the header tip and the
// highlighting, so it must stay equal to the page's number for that mode.
constexpr int kProfileCheckPreview = 4;
// Page numbers handed to the example dialog hook; the generic profile has a help page of its own.
constexpr int kExamplePageProfile = 0;
constexpr int kExamplePageGenericProfile = 1;

// The form classes are no QObjects, so the translation context is given by name. It differs from
// that of the device text form below, and a string moved between the forms needs its catalogue
// entry moved too.
QString panelText(const char* text) { return QCoreApplication::translate("ProfilePageSidePanel", text); }
QString modePanelText(const char* text) { return QCoreApplication::translate("deviceNameModePanel", text); }

QToolButton* smallToolButton(QWidget* parent, const char* name, const char* icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(23, 23);
    // The icon argument is a bare file name inside the small icon resource folder.
    button->setIcon(QIcon(QStringLiteral(":/icons/small/") + QLatin1String(icon)));
    return button;
}

MenuButton* historyButton(QWidget* parent, const char* name, const char* icon) {
    auto* button = new MenuButton(parent);
    button->setObjectName(QLatin1String(name));
    // This width is provisional: the panel's constructor widens both history buttons to 37.
    button->setFixedSize(33, 23);
    button->setIcon(QIcon(QStringLiteral(":/icons/small/") + QLatin1String(icon)));
    return button;
}

// Shown while the check is off; setProfileCheckTip() swaps it for the Finish text when the preview
// mode changes.
const QString kProfileCheckBeginTip = QStringLiteral(
    "Profile Check helps to find the optimal value of Noise Level using a visually enhanced preview (Assist "
    "Image).\n\nClick Begin to start the checking and tuning process.\nAdjust Noise Level while watching the image "
    "in preview to find the Noise Level value that completely removes noise yet preserves details.");
const QString kProfileCheckFinishTip = QStringLiteral(
    "Profile Check helps to find the optimal value of Noise Level using a visually enhanced preview (Assist "
    "Image).\n\nClick Finish to finalize the checking and tuning process.");

// Cuts a text to `length` characters without leaving half of a surrogate pair at the end.
QString cutText(const QString& text, int length) {
    // Lengths count UTF-16 units. Cutting "ab" plus one surrogate pair, four units in all, to 3
    // would leave half a pair, so that half is dropped too and "ab" remains. The result can thus
    // be one shorter than asked.
    if (text.size() <= length) return text;
    QString cut = text.left(length);
    if (!cut.isEmpty() && cut.at(cut.size() - 1).isHighSurrogate()) cut.chop(1);
    return cut;
}

}  // namespace

// ---- forms -----------------------------------------------------------------------------------

void Ui_deviceNameModePanel::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("deviceNameModePanel"));
    form->resize(298, 194);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    vboxLayout = new QVBoxLayout();
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(2);
    deviceNameAndModeCaptionLabel = new DoubleClickableLabel(form);
    deviceNameAndModeCaptionLabel->setObjectName(QStringLiteral("deviceNameAndModeCaptionLabel"));
    deviceNameAndModeCaptionLabel->setIndent(1);
    vboxLayout->addWidget(deviceNameAndModeCaptionLabel);
    deviceNameEdit = new AdvancedLineEdit(form);
    deviceNameEdit->setObjectName(QStringLiteral("deviceNameEdit"));
    // The line edit enforces its limit itself. The multi-line field below has no such setting, so
    // onDeviceModeTextChanged() cuts its text instead.
    deviceNameEdit->setMaxLength(brelka::ProfilePageSidePanel::kMaxDeviceNameLength);
    vboxLayout->addWidget(deviceNameEdit);
    deviceModeEdit = new AdvancedPlainTextEdit(form);
    deviceModeEdit->setObjectName(QStringLiteral("deviceModeEdit"));
    // The field takes the height left over in the form, which lets
    // onDeviceModeTextChangedNoDelay() size it by fixing the height of the whole panel.
    deviceModeEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    vboxLayout->addWidget(deviceModeEdit);
    verticalLayout->addLayout(vboxLayout);
    retranslateUi(form);
}

void Ui_deviceNameModePanel::retranslateUi(QWidget* form) {
    form->setWindowTitle(modePanelText("Form"));
    deviceNameAndModeCaptionLabel->setText(modePanelText("Device Name and Mode:"));
    deviceNameEdit->setToolTip(modePanelText("Optional device name (e.g., 'Nikon D90')"));
    deviceModeEdit->setToolTip(modePanelText(
        "Optional device mode description\n(e.g., ISO rate, compression level, sharpness adjustment, etc.)"));
}

void Ui_ProfilePageSidePanel::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("ProfilePageSidePanel"));
    form->resize(290, 773);
    // Equal minimum and maximum pin the width to 290 while the height stays free.
    form->setMinimumWidth(290);
    form->setMaximumWidth(290);
    vboxLayout = new QVBoxLayout(form);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(2);
    vboxLayout->setContentsMargins(0, 0, 0, 3);

    deviceNoiseProfileGroupBox = new QGroupBox(form);
    deviceNoiseProfileGroupBox->setObjectName(QStringLiteral("deviceNoiseProfileGroupBox"));
    // Only the group title should be bold. Child widgets inherit the font, so the inner widget
    // switches bold off again below.
    QFont bold = deviceNoiseProfileGroupBox->font();
    bold.setBold(true);
    deviceNoiseProfileGroupBox->setFont(bold);
    deviceNoiseProfileGroupBox->setCheckable(false);
    deviceNoiseProfileGroupBox->setFlat(false);
    vboxLayout1 = new QVBoxLayout(deviceNoiseProfileGroupBox);
    vboxLayout1->setObjectName(QStringLiteral("vboxLayout1"));
    vboxLayout1->setSpacing(0);
    vboxLayout1->setContentsMargins(0, 0, 0, 0);

    deviceNoiseProfileWidget = new QWidget(deviceNoiseProfileGroupBox);
    deviceNoiseProfileWidget->setObjectName(QStringLiteral("deviceNoiseProfileWidget"));
    QFont normal = deviceNoiseProfileWidget->font();
    normal.setBold(false);
    deviceNoiseProfileWidget->setFont(normal);
    verticalLayout = new QVBoxLayout(deviceNoiseProfileWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    profileNameWidget = new QWidget(deviceNoiseProfileWidget);
    profileNameWidget->setObjectName(QStringLiteral("profileNameWidget"));
    // The button row needs 23, the spacing 2 and the name field 22, together 47, so 48 holds both
    // rows.
    profileNameWidget->setFixedHeight(48);
    vboxLayout2 = new QVBoxLayout(profileNameWidget);
    vboxLayout2->setObjectName(QStringLiteral("vboxLayout2"));
    vboxLayout2->setSpacing(2);
    vboxLayout2->setContentsMargins(4, 0, 4, 0);
    hboxLayout = new QHBoxLayout();
    hboxLayout->setObjectName(QStringLiteral("hboxLayout"));
    hboxLayout->setSpacing(2);
    profileOpenButton = smallToolButton(profileNameWidget, "profileOpenButton", "ProfileOpen.png");
    hboxLayout->addWidget(profileOpenButton);
    profileSaveButton = smallToolButton(profileNameWidget, "profileSaveButton", "ProfileSave.png");
    hboxLayout->addWidget(profileSaveButton);
    hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    undoButton = historyButton(profileNameWidget, "undoButton", "Undo.png");
    hboxLayout->addWidget(undoButton);
    redoButton = historyButton(profileNameWidget, "redoButton", "Redo.png");
    hboxLayout->addWidget(redoButton);
    // An empty slot of button size that keeps its place beside the history buttons, between the
    // two stretching spacers.
    dummyWidget = new QWidget(profileNameWidget);
    dummyWidget->setObjectName(QStringLiteral("dummyWidget"));
    dummyWidget->setFixedSize(23, 23);
    dummyWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hboxLayout->addWidget(dummyWidget);
    hboxLayout->addItem(new QSpacerItem(41, 22, QSizePolicy::Expanding, QSizePolicy::Minimum));
    profileInfoButton = smallToolButton(profileNameWidget, "profileInfoButton", "Info.png");
    hboxLayout->addWidget(profileInfoButton);
    vboxLayout2->addLayout(hboxLayout);
    profileNameEdit = new FileNameEditWithPopup(profileNameWidget);
    profileNameEdit->setObjectName(QStringLiteral("profileNameEdit"));
    profileNameEdit->setFixedHeight(22);
    profileNameEdit->setMinimumWidth(16);
    vboxLayout2->addWidget(profileNameEdit);
    verticalLayout->addWidget(profileNameWidget);

    noiseLevelScrollPanel = new VerticalScrollPanel(deviceNoiseProfileWidget);
    noiseLevelScrollPanel->setObjectName(QStringLiteral("noiseLevelScrollPanel"));
    // Takes the remaining height of the panel; the control groups are placed in its scrolled
    // contents, while the name row and the mode comment stay fixed.
    noiseLevelScrollPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    verticalLayout->addWidget(noiseLevelScrollPanel);
    modeCommentLabel = new ModeCommentLabel(deviceNoiseProfileWidget);
    modeCommentLabel->setObjectName(QStringLiteral("modeCommentLabel"));
    verticalLayout->addWidget(modeCommentLabel);
    vboxLayout1->addWidget(deviceNoiseProfileWidget);
    vboxLayout->addWidget(deviceNoiseProfileGroupBox);

    // The chain goes from open to save to info to the name field, which differs from the order of
    // creation because the history buttons lie between.
    QWidget::setTabOrder(profileOpenButton, profileSaveButton);
    QWidget::setTabOrder(profileSaveButton, profileInfoButton);
    QWidget::setTabOrder(profileInfoButton, profileNameEdit);
    // Comes last because it sets texts on the widgets created above.
    retranslateUi(form);
}

void Ui_ProfilePageSidePanel::retranslateUi(QWidget* form) {
    form->setWindowTitle(panelText("Form"));
    deviceNoiseProfileGroupBox->setTitle(panelText("Device Noise Profile"));
    profileOpenButton->setText(panelText("..."));
    profileOpenButton->setToolTip(panelText("Load a device noise profile..."));
    profileSaveButton->setText(panelText("..."));
    profileSaveButton->setToolTip(panelText("Save current device noise profile as..."));
    // Kept without text so that the button shows its icon alone.
    undoButton->setText(QString());
    undoButton->setToolTip(panelText("Undo last change to profile settings"));
    redoButton->setText(QString());
    redoButton->setToolTip(panelText("Redo last change to profile settings"));
    profileInfoButton->setText(panelText("..."));
    profileInfoButton->setToolTip(panelText("Profile viewer: details of current noise profile"));
}

namespace brelka {

DeviceNameModePanel::DeviceNameModePanel(QWidget* parent) : ProfileControlsPanel(parent) { setupUi(this); }

// ---- construction ----------------------------------------------------------------------------

ProfilePageSidePanel::ProfilePageSidePanel(QWidget* parent) : CommonSidePanel(parent) {
    // Must run first: the lines below use the widgets that it creates.
    setupUi(this);
    deviceNameModePanel_ = new DeviceNameModePanel();
    undoButton->updateFromCurrent = false;
    redoButton->updateFromCurrent = false;
    // The menus are attached once here and refilled in place by onProfileHistoryChanged().
    undoButton->setActionsMenu(undoMenu());
    redoButton->setActionsMenu(redoMenu());
    DPICapable::setButtonIcon(undoButton, QStringLiteral("Undo.png"));
    DPICapable::setButtonIcon(redoButton, QStringLiteral("Redo.png"));
    undoButton->setFixedWidth(37);
    redoButton->setFixedWidth(37);

    // The same extension as the page's file dialogs use, so the popup and the dialogs deal with
    // the same files.
    profileNameEdit->setExtension(QStringLiteral("dnp"));
    profileNameEdit->setButtonIconName(QStringLiteral("ProfilePopupButton%1.png"));
    profileNameEdit->setNotReadyText(QStringLiteral("profile not ready"));
    profileNameEdit->setNotReadyToolTip(
        QStringLiteral("Build a noise profile by analysing a uniform area or load a ready-made profile."));
    profileNameEdit->setEmptyFolderMessage(QStringLiteral(
        "Brelka Video could not find any profiles in the assigned Profile folder:\n %1\n\nPlease either put some "
        "profiles to that folder or adjust its location using the Preferences dialog:\n  menu Tools > Preferences > "
        "Folders > Profile folder"));
    profileNameEdit->setNavigateToolTip(QStringLiteral("Click to see profiles list"));
    profileNameEdit->setFolderTitle(panelText("Profile Folder"));

    AdvancedPlainTextEdit* modeEdit = deviceNameModePanel_->deviceModeEdit;
    // The field grows with its text, so a scroll bar is wanted only once the maximum height is
    // reached; onDeviceModeTextChangedNoDelay() turns it on then.
    modeEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    ::SidePanelScrollArea* area = scrollArea();
    QWidget* content = noiseLevelScrollPanel->scrollAreaWidgetContents;
    // The group pointer is filled in by this call, so it has to precede the two lines that use
    // firstGroup_.
    area->addContainerGroupBox(content, &firstGroup_, QString(), 0, false, false);
    // The width is fixed to the group's inner width. The height of 162 is a starting value that is
    // replaced once the number of text lines is known.
    deviceNameModePanel_->setFixedSize(firstGroup_->contentsRect().width(), 162);
    area->addWidget(firstGroup_, deviceNameModePanel_);
    area->addContainerGroupBox(content, &secondGroup_, QString(), 0, false, false);

    connect(profileNameEdit, &FileNameEditWithPopup::beforeShowMenu, this,
            &ProfilePageSidePanel::onProfileEditBeforeShowMenu);
    connect(deviceNameModePanel_->deviceNameEdit, &AdvancedLineEdit::textEditFinished, this,
            &ProfilePageSidePanel::onDeviceNameTextEdited);
    // The field has two connections: the finished signal writes the text to the profile, while the
    // immediate one only adjusts the height during typing.
    connect(modeEdit, &AdvancedPlainTextEdit::textChangeFinished, this,
            &ProfilePageSidePanel::onDeviceModeTextChanged);
    connect(modeEdit, &QPlainTextEdit::textChanged, this, &ProfilePageSidePanel::onDeviceModeTextChangedNoDelay);
    connect(deviceNameModePanel_->deviceNameAndModeCaptionLabel, &DoubleClickableLabel::doubleClicked, this,
            &ProfilePageSidePanel::onDeviceNameAndModeCaptionLabelDblClicked);
    // Stays hidden until onProfileChanged() reports a ready profile.
    modeCommentLabel->hide();
}

ProfilePageSidePanel::~ProfilePageSidePanel() = default;

::SidePanelScrollArea* ProfilePageSidePanel::scrollArea() const { return noiseLevelScrollPanel->scrollArea; }

// Rounds to the nearest whole percent, with halves going up: 0.125 is 12.5 percent and gives 13,
// and -0.125 gives -12.
int ProfilePageSidePanel::wholePercent(float value) {
    return int(std::floor(100.0 * double(value) + 0.5));
}

// The pointer refers into the current task and is null without one. It is fetched anew in each
// handler, never stored, because the task can change in between.
ProfileVariant* ProfilePageSidePanel::currentVariant() const {
    return task_ ? &task_->currentProfile() : nullptr;
}

// Without an editor window the panel behaves as in advanced mode.
int ProfilePageSidePanel::currentEditorMode() const {
    const BaseFiltrationTaskEditorForm* window = editorWindow();
    return window != nullptr ? window->editorMode() : kAdvancedMode;
}

// ---- wiring --------------------------------------------------------------------------------

void ProfilePageSidePanel::attach() {
    // To be called once per panel, since Qt would otherwise hold every connection twice and run
    // each handler twice per signal.
    CommonSidePanel::attach();
    CommonEditorPage* owner = page();
    BaseFiltrationTaskEditorForm* window = editorWindow();
    if (PreviewManager* manager = window != nullptr ? window->previewManager() : nullptr) {
        connect(manager, &PreviewManager::newPreviewImageRequestedWhileBusy, this,
                &ProfilePageSidePanel::onNewPreviewImageRequestedWhileBusy);
        connect(manager, &PreviewManager::newPreviewImageCalculationRequested, this,
                &ProfilePageSidePanel::onNewPreviewImageCalculationRequested);
    }
    if (owner != nullptr) {
        connect(owner, &CommonEditorPage::previewModeChanged, this, &ProfilePageSidePanel::onPreviewModeChanged);
        // The noise-profile page's own slots, by signature.
        connect(undoButton, SIGNAL(clicked(bool)), owner, SLOT(undo()));
        // These signatures are matched as text at run time, so renaming a slot of the page still
        // compiles but leaves its button without effect.
        connect(redoButton, SIGNAL(clicked(bool)), owner, SLOT(redo()));
        connect(profileOpenButton, SIGNAL(clicked(bool)), owner, SLOT(loadProfile()));
        connect(profileSaveButton, SIGNAL(clicked(bool)), owner, SLOT(saveProfile()));
        // The QString overload loads the chosen file directly, whereas the open button uses the
        // one without parameters, which asks for a file first.
        connect(profileNameEdit, SIGNAL(fileSelected(QString)), owner, SLOT(loadProfile(QString)));
        connect(profileInfoButton, SIGNAL(clicked(bool)), owner, SLOT(showProfileViewer()));
    }
    connect(modeCommentLabel, &ModeCommentLabel::switchToAdvancedModeRequested, this,
            &CommonSidePanel::switchToAdvancedModeRequested);
    ::SidePanelScrollArea* area = scrollArea();
    // The three signals cover one edit: a value change updates the profile, the release closes a
    // drag, and the start of a group reset records the state before the sliders move.
    connect(area, &::SidePanelScrollArea::controlValueChanged, this,
            &ProfilePageSidePanel::updateProfileFromControls);
    connect(area, &::SidePanelScrollArea::sliderReleased, this, &ProfilePageSidePanel::onSliderReleased);
    connect(area, &::SidePanelScrollArea::groupResetStarted, this, &ProfilePageSidePanel::onGroupResetStarted);
    // Tuning groups that are still missing here are skipped and never connected later, so they
    // must be built beforehand.
    if (tuning_.tuningGroup != nullptr) {
        connect(tuning_.tuningGroup, &SidePanelGroupBox::helpRequested, this,
                &ProfilePageSidePanel::onProfileTuningHelpRequested);
    }
    if (SidePanelGroupBox* check = tuning_.profileCheckGroup) {
        // Set before toggled is connected; otherwise restoring the check mark would call
        // toggleProfileCheck on the page and change the preview mode.
        check->setChecked(owner != nullptr && owner->previewMode() == kProfileCheckPreview);
        check->setHelpVisible(true);
        connect(check, &SidePanelGroupBox::toggled, this, &ProfilePageSidePanel::onProfileCheckGBoxToggled);
        connect(check, &SidePanelGroupBox::helpRequested, this, &ProfilePageSidePanel::onProfileTuningHelpRequested);
    }
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &ProfilePageSidePanel::onStylistStyleChanged);
    }
    // The signal reports later style changes only, so the present style is applied by hand.
    onStylistStyleChanged();
}

void ProfilePageSidePanel::onTaskChanged(ZkTask* oldTask, ZkTask* newTask) {
    CommonSidePanel::onTaskChanged(oldTask, newTask);
    if (oldTask != nullptr) {
        // The old task may live on and keep changing its profile, so its signals are cut before
        // the new task is taken over.
        disconnect(oldTask, &ZkTask::profileChanged, this, &ProfilePageSidePanel::onProfileChanged);
        disconnect(oldTask, &ZkTask::profileHistoryChanged, this, &ProfilePageSidePanel::onProfileHistoryChanged);
    }
    task_ = newTask;
    // A drag that was under way belongs to the old task. Keeping it pending would push the old
    // task's saved state into the new task's history.
    dragPending_ = false;
    if (newTask != nullptr) {
        connect(newTask, &ZkTask::profileChanged, this, &ProfilePageSidePanel::onProfileChanged);
        connect(newTask, &ZkTask::profileHistoryChanged, this, &ProfilePageSidePanel::onProfileHistoryChanged);
    }
}

void ProfilePageSidePanel::onAfterTaskChanged() {
    CommonSidePanel::onAfterTaskChanged();
    // All four flags are set because every control still shows the previous task. Without a task
    // the call returns at once and the controls keep their contents.
    onProfileChanged(task_, true, true, true, true);
    onProfileHistoryChanged(task_);
}

void ProfilePageSidePanel::onSrcImageChanged(bool mainImageChanged) {
    CommonSidePanel::onSrcImageChanged(mainImageChanged);
}

// ---- controls state ------------------------------------------------------------------------

void ProfilePageSidePanel::setProfileCheckTip() {
    if (tuning_.profileCheckGroup == nullptr) return;
    // Without a page the check counts as not running, which gives the Begin text.
    const bool checking = page() != nullptr && page()->previewMode() == kProfileCheckPreview;
    tuning_.profileCheckGroup->setHeaderToolTip(checking ? kProfileCheckFinishTip : kProfileCheckBeginTip);
}

void ProfilePageSidePanel::updateControlsState() {
    const ProfileVariant* variant = currentVariant();
    // No variant counts as not ready, so the fallback source type below has no effect on what is
    // shown or enabled.
    const bool ready = variant != nullptr && profileReady(variant->profile);
    const ProfileSourceType source = variant != nullptr ? profileSourceType(variant->profile)
                                                        : ProfileSourceType::BuiltOrLoaded;
    profileSaveButton->setEnabled(ready);
    profileInfoButton->setEnabled(ready);
    deviceNameModePanel_->deviceNameAndModeCaptionLabel->setEnabled(ready);
    deviceNameModePanel_->deviceNameEdit->setEnabled(ready);
    deviceNameModePanel_->deviceModeEdit->setEnabled(ready);
    if (tuning_.tuningGroup != nullptr) {
        // Without a ready profile the whole tuning group folds its content away. Its help button
        // is for generic profiles, while the Profile Check inside is for built or loaded ones.
        tuning_.tuningGroup->setContentVisible(ready);
        tuning_.tuningGroup->setHelpVisible(ready && source == ProfileSourceType::Generic);
    }
    if (tuning_.profileCheckGroup != nullptr) {
        tuning_.profileCheckGroup->setContentVisible(ready && source == ProfileSourceType::BuiltOrLoaded);
    }
    setProfileCheckTip();
}

// ---- profile shown in the controls -------------------------------------------------------------

void ProfilePageSidePanel::onProfileChanged(ZkTask* task, Bool dataChanged, Bool nameChanged,
                                            Bool changedFlagChanged, Bool deviceNameModeChanged) {
    // Signals from a task that is no longer shown are ignored. The flags tell which parts of the
    // profile changed, and the rest of the controls is left untouched.
    if (task == nullptr || task != task_) return;
    const ProfileVariant& variant = task->currentProfile();
    const DeviceNoiseProfile& profile = variant.profile;
    const bool ready = profileReady(profile);
    if (updating_ == 0) {
        if (tuning_.tuningGroup != nullptr) tuning_.tuningGroup->setContentVisible(ready);
        setModeCommentShown(ready);
    }
    if (dataChanged) {
        // Setting a slider makes the scroll area report a value change. While this scope lives,
        // updateProfileFromControls() returns at once, so the values are not written back and no
        // history entry appears.
        UpdatingScope scope(this);
        // For a profile that is not ready the label keeps its last percentage.
        if (ready && qualityLabel_ != nullptr) qualityLabel_->setPercent(wholePercent(profileQuality(profile)));
        if (tuning_.genericNoiseGroup != nullptr) tuning_.genericNoiseGroup->setContentVisible(isGenericProfile(profile));
        if (tuning_.genericNoiseSlider != nullptr) tuning_.genericNoiseSlider->setFloatValue(profile.filterDefaults[0]);
        if (tuning_.noiseLevelSlider != nullptr) tuning_.noiseLevelSlider->setFloatValue(profile.filterDefaults[1]);
    }
    // The name field also shows whether the profile is unsaved, so a change of that flag alone
    // refreshes it.
    if (nameChanged || changedFlagChanged) profileNameEdit->setFile(variant.name, !ready, variant.notSaved);
    // When the user types a device text, its handler holds an updating scope while it stores the
    // text. The change that comes back then skips this block and the field being edited is not
    // disturbed.
    if (deviceNameModeChanged && updating_ == 0) {
        UpdatingScope scope(this);
        const QString name = QString::fromUtf8(profile.deviceText());
        const QString mode = QString::fromUtf8(profile.description());
        // Setting a text moves the cursor and clears the field's own undo steps, so equal text is
        // left alone. The same holds for the mode field below.
        if (deviceNameModePanel_->deviceNameEdit->text() != name) deviceNameModePanel_->deviceNameEdit->setText(name);
        if (deviceNameModePanel_->deviceModeEdit->toPlainText() != mode) {
            deviceNameModePanel_->deviceModeEdit->setPlainText(mode);
        }
    }
}

// A virtual hook: the advanced panel overrides it with an empty body, so the label stays hidden
// there.
void ProfilePageSidePanel::setModeCommentShown(bool shown) { modeCommentLabel->setVisible(shown); }

// ---- controls to profile -------------------------------------------------------------------

bool ProfilePageSidePanel::readControls(DeviceNoiseProfile& profile) {
    // Returns true when at least one control differs from the profile passed in. With false,
    // updateProfileFromControls() stops without touching history or profile. Sliders that this
    // panel does not have are skipped.
    bool changed = false;
    if (tuning_.genericNoiseSlider != nullptr) {
        setIfChanged(profile.filterDefaults[0], tuning_.genericNoiseSlider->floatValue(), changed);
    }
    if (tuning_.noiseLevelSlider != nullptr) {
        setIfChanged(profile.filterDefaults[1], tuning_.noiseLevelSlider->floatValue(), changed);
    }
    return changed;
}

void ProfilePageSidePanel::commitSliderDrag() {
    // Pushes one entry for the whole drag, built from the state saved before its first change and
    // the latest texts. The pending flag is cleared even without a variant, so that no old drag is
    // left over.
    if (ProfileVariant* variant = currentVariant()) variant->pushHistory(dragStart_, dragUndoText_, dragRedoText_);
    dragPending_ = false;
}

void ProfilePageSidePanel::updateProfileFromControls() {
    // Set while the panel itself fills the controls; the values then come from the profile and
    // need no way back.
    if (updating_ > 0) return;
    ProfileVariant* variant = currentVariant();
    if (variant == nullptr) return;
    // The controls are read into a copy so that the variant still holds the old values while
    // history is recorded below. Replacing the profile first would store the new state as the one
    // to undo to.
    DeviceNoiseProfile copy = variant->profile;
    if (!readControls(copy)) return;
    // The copied hash belongs to the values before the edit, so it is dropped before the copy is
    // put in place.
    copy.invalidateHash();
    ::SidePanelScrollArea* area = scrollArea();
    QString undoText;
    QString redoText;
    area->undoRedoTexts(&undoText, &redoText);
    if (area->isAnySliderDown()) {
        // Refreshed on every step, so the entry pushed at the end describes the final value of the
        // drag.
        dragUndoText_ = undoText;
        dragRedoText_ = redoText;
        // The state is saved at the first change only. Dragging a level from 1.0 over 1.1 and 1.3
        // to 1.5 runs this three times, yet dragStart_ keeps 1.0 and a single undo returns there.
        if (!dragPending_) {
            dragPending_ = true;
            dragStart_ = variant->currentState();
        }
    } else {
        // A value can arrive with the slider already up but before the release handler has run.
        // The drag is then closed first, so its entry comes before any entry for this change.
        if (dragPending_) {
            dragUndoText_ = undoText;
            dragRedoText_ = redoText;
            commitSliderDrag();
        }
        PreviewManager* manager = editorWindow() != nullptr ? editorWindow()->previewManager() : nullptr;
        const bool animating = manager != nullptr && !manager->sliderAnimator().isStopped();
        // A group reset has already pushed its own entry in onGroupResetStarted(), and a running
        // slider animation delivers many intermediate values. Neither may add an entry per step.
        if (!area->isGroupResetInProgress() && !animating) variant->pushCurrentToHistory(undoText, redoText);
    }
    // Lets onNewPreviewImageCalculationRequested() recognise preview requests raised during this
    // call as the panel's own. The count has to return to its old value right afterwards.
    ++applying_;
    variant->replaceProfile(copy, false);
    --applying_;
}

ProfilePageSidePanel::TuningWidgets ProfilePageSidePanel::addTuningGroups(const TuningTexts& texts,
                                                                          EditableLabel** overallValueLabel) {
    ::SidePanelScrollArea* area = scrollArea();
    QWidget* content = noiseLevelScrollPanel->scrollAreaWidgetContents;
    // Collects the created widgets for the caller. Captions and tips go through the functions in
    // `texts`, so each caller supplies its own translation.
    TuningWidgets w;
    const int groupFlags = SidePanelGroupBox::TitleBold | SidePanelGroupBox::TitleCollapses |
                           SidePanelGroupBox::HeaderIcon | SidePanelGroupBox::ResetButton;
    const int subgroupFlags =
        SidePanelGroupBox::TitleCollapses | SidePanelGroupBox::HeaderIcon | SidePanelGroupBox::ResetButton;
    const int sliderFlags = ::SidePanelScrollArea::ResetButton | ::SidePanelScrollArea::LiveUpdate;
    const auto caption = texts.caption;
    const auto tip = texts.tip;

    // The outer group comes first because the groups below take w.tuningGroup as their parent, and
    // that pointer is filled in by this call.
    area->addCollapsibleGroupBox(content, &w.tuningGroup, caption("Profile Check and Tuning"), QString(), groupFlags,
                                 nullptr, 0);
    area->addCollapsibleGroupBox(
        w.tuningGroup, &w.profileCheckGroup, caption("Profile Check"),
        tip("Profile Check helps to find the optimal value of Noise Level using a visually enhanced preview "
            "(Assist Image).\n\nClick Begin to start the checking and tuning process.\nAdjust Noise Level while "
            "watching the image in preview to find the Noise Level value that completely removes noise yet "
            "preserves details."),
        SidePanelGroupBox::HeaderToggle | SidePanelGroupBox::HeaderIcon | SidePanelGroupBox::NotCollapsible, nullptr,
        0);
    // Starts unchecked; attach() later sets the mark from the page's preview mode.
    w.profileCheckGroup->setChecked(false);

    // The profile's filter defaults hold the generic noise first, then the overall level.
    const QString genericTip = tip("Strength of noise in this generic profile");
    area->addCollapsibleGroupBox(w.tuningGroup, &w.genericNoiseGroup, caption("Generic Noise"), genericTip,
                                 subgroupFlags, nullptr, 0);
    // Integer positions 1 to 50 stand for the values 1.0 to 50.0, one unit per step.
    area->addSlider(w.genericNoiseGroup, nullptr, caption("Generic Noise"), nullptr, QString(), 1.0f, 50.0f,
                    QString(), &w.genericNoiseSlider, genericTip, 1, 50, 1, 5, &kFilterDefaults[0],
                    caption("Generic Noise"), nullptr, genericTip, sliderFlags, 0, 0);

    area->addCollapsibleGroupBox(
        w.tuningGroup, &w.noiseLevelGroup, caption("Noise Level"),
        tip("Adjust estimation of noise level in video (relative to noise profile)") + texts.levelLines,
        subgroupFlags, nullptr, 0);
    // The positions -100 to 150 cover 0.0 to 2.5 in 250 steps, so one step is 0.01. Position 0 is
    // level 1.0, the profile's own estimate, and 150 is two and a half times that.
    area->addSlider(w.noiseLevelGroup, nullptr, caption("Noise Level"), nullptr, QString(), 0.0f, 2.5f, QString(),
                    &w.noiseLevelSlider,
                    tip("Adjust overall estimation of noise level (relative to noise profile)") + texts.levelLines,
                    -100, 150, 5, 20, &kFilterDefaults[1], caption("Overall Noise Level"), overallValueLabel,
                    tip("Estimation of overall noise level (relative to noise profile)") + texts.levelLines,
                    sliderFlags, 0, 0);
    return w;
}

void ProfilePageSidePanel::onSliderReleased(QAbstractSlider*) {
    // A press and release without a change of value leaves nothing pending and therefore adds no
    // history entry.
    if (dragPending_) commitSliderDrag();
}

void ProfilePageSidePanel::onGroupResetStarted(SidePanelGroupBox* groupBox) {
    // Builds the label from the titles of the enclosing groups, outermost first: resetting "Noise
    // Level" inside "Profile Check and Tuning" reads "Profile Check and Tuning > Noise Level". A
    // null group stands for a reset of the whole area, which uses the area's window title.
    QString label;
    if (groupBox != nullptr) {
        label = groupBox->title();
        for (QWidget* w = groupBox->parentWidget(); w != nullptr && w != scrollArea(); w = w->parentWidget()) {
            auto* group = qobject_cast<SidePanelGroupBox*>(w);
            if (group == nullptr) continue;
            // The two container groups of the panel have no title, so reaching one marks the end
            // of the path.
            if (group->title().isEmpty()) break;
            label = group->title() + QStringLiteral(" > ") + label;
        }
    } else {
        label = scrollArea()->windowTitle();
    }
    const QString reset = panelText("Reset ") + label;
    // The state is pushed now, while the sliders still hold their old values. The changes that
    // follow add no entries, so one undo takes back the whole reset.
    if (ProfileVariant* variant = currentVariant()) {
        variant->pushCurrentToHistory(QStringLiteral("Undo ") + reset, QStringLiteral("Redo ") + reset);
    }
}

// ---- history buttons -----------------------------------------------------------------------

void ProfilePageSidePanel::onProfileHistoryChanged(ZkTask* task) {
    if (task == nullptr || task != task_) return;
    const ProfileVariant& variant = task->currentProfile();
    // A button without entries behind it is disabled, so undo() and redo() cannot be requested on
    // an empty stack from here.
    undoButton->setEnabled(!variant.history.undoStack().empty());
    redoButton->setEnabled(!variant.history.redoStack().empty());
    variant.fillHistoryMenus(undoMenu(), redoMenu());
    // Comes after the filling, because the entries to connect are the ones just placed in the
    // menus.
    connectHistoryEntries();
}

void ProfilePageSidePanel::onUndoRedoActionTriggered() {
    // The history action that was chosen is the sender and carries its entry id as data. A call
    // without such a sender, or from an entry without data, does nothing.
    const auto* action = qobject_cast<QAction*>(sender());
    if (action == nullptr || !action->data().isValid()) return;
    callPage("historySwitchTo", action->data().toLongLong());
}

// ---- device texts --------------------------------------------------------------------------

void ProfilePageSidePanel::onDeviceNameTextEdited() {
    if (updating_ > 0) return;
    // Covers both the setText() below and the profile change that setDeviceName() causes, so
    // neither one comes back into this handler or rewrites the field.
    UpdatingScope scope(this);
    AdvancedLineEdit* edit = deviceNameModePanel_->deviceNameEdit;
    // The field already limits the length, but its limit can fall inside a surrogate pair.
    const QString text = cutText(edit->text(), kMaxDeviceNameLength);
    if (text != edit->text()) edit->setText(text);
    if (ProfileVariant* variant = currentVariant()) variant->setDeviceName(text);
}

void ProfilePageSidePanel::onDeviceModeTextChanged() {
    if (updating_ > 0) return;
    UpdatingScope scope(this);
    AdvancedPlainTextEdit* edit = deviceNameModePanel_->deviceModeEdit;
    const QString text = cutText(edit->toPlainText(), kMaxDeviceModeLength);
    if (text != edit->toPlainText()) {
        edit->setPlainText(text);
        // setPlainText() puts the cursor at the start, which would make further typing land before
        // the text; the cut is at the end, so the cursor goes there.
        edit->moveCursor(QTextCursor::End);
    }
    if (ProfileVariant* variant = currentVariant()) variant->setDeviceDescription(text);
}

void ProfilePageSidePanel::onDeviceModeTextChangedNoDelay() {
    // Nothing is measured while the panel is hidden. showEvent() clears the remembered line count
    // and calls this again, so changes made meanwhile are caught up.
    if (!isVisible()) return;
    AdvancedPlainTextEdit* edit = deviceNameModePanel_->deviceModeEdit;
    const int lines = edit->document()->lineCount();
    // The height depends on the number of lines alone, so typing within a line costs no new
    // layout.
    if (lines == modeLineCount_) return;
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Frame and margins on both sides plus the text lines: a frame of 1, a margin of 4 and 3 lines
    // of 16 give 2 + 8 + 48 = 58, before the limits below are applied.
    int height = 2 * edit->frameWidth() + int(2.0 * edit->document()->documentMargin()) +
                 edit->fontMetrics().lineSpacing() * lines;
    height = std::max(height, kMinModeFieldHeight);
    // From the maximum on the text no longer fits, so the scroll bar switched off above is allowed
    // again.
    if (height >= kMaxModeFieldHeight) {
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        height = kMaxModeFieldHeight;
    }
    modeLineCount_ = lines;
    // y() is the space that the caption and the name field take above the edit, so the panel
    // becomes just high enough for all three. The group must then be refitted, or it would keep
    // its former height.
    deviceNameModePanel_->setFixedHeight(height + edit->y());
    scrollArea()->fitContainerToChildren(firstGroup_);
}

void ProfilePageSidePanel::onProfileEditBeforeShowMenu(QString& rootFolder) {
    // The folder is returned through the reference; without application options the caller's value
    // stays.
    if (const BrelkaVideoOptions* options = applicationOptions()) rootFolder = options->profileDir;
}

// ---- hidden gestures, preview hooks, preview mode ---------------------------------------------

void ProfilePageSidePanel::onDeviceNameAndModeCaptionLabelDblClicked(QMouseEvent* e) {
    // The hidden gesture needs the left button and Shift. Shift alone updates the device texts
    // through the page, Shift with Alt or Ctrl saves the EXIF data, and all three keys together do
    // nothing.
    if (e == nullptr || e->button() != Qt::LeftButton) return;
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    if (!(modifiers & Qt::ShiftModifier)) return;
    const bool alt = modifiers & Qt::AltModifier;
    const bool control = modifiers & Qt::ControlModifier;
    if (alt && control) return;
    if (alt || control) {
        // The Ctrl state is passed on as the request for the special file name; with Alt it is
        // false and the profile's name is suggested.
        callPage("saveProfileEXIFToFile", control);
    } else {
        callPage("updateProfileDevNameMode");
    }
}

void ProfilePageSidePanel::onNewPreviewImageRequestedWhileBusy(Bool* stop) {
    // The answer goes back through the pointer. It is cleared while a slider is held and otherwise
    // keeps the value that the sender or another receiver gave it.
    if (stop != nullptr && scrollArea()->isAnySliderDown()) *stop = false;
}

void ProfilePageSidePanel::onNewPreviewImageCalculationRequested(Bool* delayCalculation) {
    // Both conditions are needed: a slider must be held and the request must come from within the
    // panel's own replaceProfile() call. Requests from elsewhere during a drag are not delayed.
    if (delayCalculation != nullptr && scrollArea()->isAnySliderDown() && applying_ > 0) *delayCalculation = true;
}

void ProfilePageSidePanel::onPreviewModeChanged(PreviewMode mode, PreviewMode prevMode) {
    // Acts only on entering or leaving the check. A switch between two other preview modes skips
    // the block and just refreshes the controls below.
    if ((mode == kProfileCheckPreview) != (prevMode == kProfileCheckPreview) && tuning_.profileCheckGroup != nullptr) {
        // Without this scope, setChecked() would emit toggled, and onProfileCheckGBoxToggled()
        // would ask the page to switch the mode that has just changed.
        UpdatingScope scope(this);
        tuning_.profileCheckGroup->setChecked(mode == kProfileCheckPreview);
        const bool on = tuning_.profileCheckGroup->isChecked();
        // The casts give the members of the list one common pointer type, as a braced list in a
        // range loop requires. Groups that do not exist are null and are skipped.
        for (SidePanelGroupBox* group : {static_cast<SidePanelGroupBox*>(tuning_.tuningGroup),
                                         static_cast<SidePanelGroupBox*>(tuning_.profileCheckGroup),
                                         static_cast<SidePanelGroupBox*>(tuning_.genericNoiseGroup),
                                         static_cast<SidePanelGroupBox*>(tuning_.noiseLevelGroup)}) {
            if (group != nullptr) group->setHighlighted(on);
        }
    }
    updateControlsState();
}

void ProfilePageSidePanel::onProfileCheckGBoxToggled() {
    // Forwards clicks by the user only; marks set by onPreviewModeChanged() arrive with updating_
    // raised.
    if (updating_ == 0) callPage("toggleProfileCheck");
}

void ProfilePageSidePanel::onProfileTuningHelpRequested() {
    const ProfileVariant* variant = currentVariant();
    const bool generic = variant != nullptr && isGenericProfile(variant->profile);
    // The hook is optional, and without it the help request has no effect.
    if (uiHooks().openExampleDialog) {
        uiHooks().openExampleDialog(this, generic ? kExamplePageGenericProfile : kExamplePageProfile);
    }
}

// ---- style and show --------------------------------------------------------------------------

void ProfilePageSidePanel::onStylistStyleChanged() {
    if (const ApplicationStylist* stylist = ApplicationStylist::current()) {
        for (PercentLabel* label : {qualityLabel_, matchLabel_}) {
            // Panels create these labels as needed, so either may be null.
            if (label != nullptr) {
                label->setBarColor(stylist->colors().profileIndicatorColor);
                label->setSecondColor(stylist->colors().profileIndicatorHighlightColor);
            }
        }
    }
    QMargins margins = vboxLayout->contentsMargins();
    // Replaces the bottom margin of 3 from the form. The value is absolute, so applying a style
    // repeatedly does not add up.
    margins.setBottom(4);
    vboxLayout->setContentsMargins(margins);
    if (QLayout* commentLayout = modeCommentLabel->layout()) {
        QMargins m = commentLayout->contentsMargins();
        m.setTop(9);
        m.setBottom(4);
        commentLayout->setContentsMargins(m);
    }
    // A new style can change the font or the frame while the line count stays the same. The
    // impossible count of -1 forces the height to be worked out again.
    modeLineCount_ = -1;
    onDeviceModeTextChangedNoDelay();
}

void ProfilePageSidePanel::showEvent(QShowEvent* event) {
    CommonSidePanel::showEvent(event);
    // Height changes were skipped while the panel was hidden, so the stored count may belong to an
    // older text.
    modeLineCount_ = -1;
    onDeviceModeTextChangedNoDelay();
}

// ---- the page's slots --------------------------------------------------------------------------

namespace {

// Finds a method by name and number of parameters; parameter types are not compared. Without a
// page or a match the result is an invalid QMetaMethod, which the callers test.
QMetaMethod pageMethod(const QObject* page, const char* name, int parameters) {
    if (page == nullptr) return {};
    const QMetaObject* meta = page->metaObject();
    // Methods of derived classes have the higher indexes, so counting down finds the page's own
    // version before one of its base classes.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() == name && method.parameterCount() == parameters) return method;
    }
    return {};
}

}  // namespace

// Calls the page by slot name, so this panel needs no knowledge of the concrete page class. It
// returns false when there is no page or no such slot. The direct connection makes the slot finish
// before the call returns.
bool ProfilePageSidePanel::callPage(const char* slot) {
    const QMetaMethod method = pageMethod(page(), slot, 0);
    return method.isValid() && method.invoke(page(), Qt::DirectConnection);
}

bool ProfilePageSidePanel::callPage(const char* slot, bool argument) {
    const QMetaMethod method = pageMethod(page(), slot, 1);
    // Passing the address of the parameter works because the direct call ends before the parameter
    // goes out of scope.
    return method.isValid() && method.invoke(page(), Qt::DirectConnection, QGenericArgument("bool", &argument));
}

bool ProfilePageSidePanel::callPage(const char* slot, qlonglong argument) {
    const QMetaMethod method = pageMethod(page(), slot, 1);
    if (!method.isValid()) return false;
    // The history entry id as the slot's integer type.
    if (method.parameterType(0) == QMetaType::LongLong) {
        return method.invoke(page(), Qt::DirectConnection, QGenericArgument("qlonglong", &argument));
    }
    // The slot reads its argument through a bare pointer, so an int slot must be given the address
    // of a real int and not that of the wider id.
    int narrow = int(argument);
    return method.invoke(page(), Qt::DirectConnection, QGenericArgument("int", &narrow));
}

}  // namespace brelka
