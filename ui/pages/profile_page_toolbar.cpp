/*
 * Builds the toolbar's buttons in code and wires them to the profile page and the variant manager.
 * setupUi creates and places the widgets, the constructor adds icons and the Auto Profile menu,
 * and attach() makes the connections once page and editor window are known. Commands leave through
 * button signals, while task, preview and comparison changes come back through slots that set the
 * checked states. updateControlsState derives texts, enabled states and visibility afresh from the
 * page, the editor and the current task.
 */
#include "ui/pages/profile_page_toolbar.h"

#include "host/tasks/profile_fields.h"
#include "host/tasks/zk_task.h"
#include "ui/common/keyboard.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/variant_gui_manager.h"
#include "ui/pages/profile_page.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/themed_icons.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/views/profile_page_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpacerItem>

namespace Ui {
namespace {

// Texts of the form use this context, while the tr() calls in ProfilePageToolbar use the context
// of that class. The same words in both places, such as the Auto Profile texts, are therefore
// translated separately.
QString formText(const char* text) { return QCoreApplication::translate("profilePageToolbar", text); }

// Returns the pointer with its own type, so that creating, naming and storing a widget fit into
// one statement.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The fixed place of a button: x from `left` to `right`, y from 4 to 27.
void place(QWidget* button, int left, int right) { button->setGeometry(left, 4, right - left + 1, 24); }

}  // namespace

void profilePageToolbar::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("profilePageToolbar"));
    form->resize(682, 32);
    horizontalLayout = named(new QHBoxLayout(form), "horizontalLayout");
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    buttonsWidget = named(new QWidget(form), "buttonsWidget");
    buttonsWidget->setFixedHeight(32);
    // A widget without a layout gives its parent layout no size hint for its children, so the
    // minimum width has to be set by hand. It must stay beyond the last button's right edge, here
    // 400.
    buttonsWidget->setMinimumWidth(495);
    autoProfileButton = named(new MenuButton(buttonsWidget), "autoProfileButton");
    autoProfileButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Both edges are included: 4 to 91 gives a width of 91 - 4 + 1 = 88. The next button starts at
    // 97, which leaves five free pixels, 92 to 96.
    place(autoProfileButton, 4, 91);
    genericProfileButton = named(new SquareButton(buttonsWidget), "genericProfileButton");
    genericProfileButton->setCheckable(true);
    genericProfileButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    place(genericProfileButton, 97, 217);
    loadProfileButton = named(new SquareButton(buttonsWidget), "loadProfileButton");
    loadProfileButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    place(loadProfileButton, 222, 309);
    autoMatchButton = named(new SquareButton(buttonsWidget), "autoMatchButton");
    autoMatchButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    place(autoMatchButton, 314, 400);
    horizontalLayout->addWidget(buttonsWidget);

    // Takes up all spare width and so pushes the check and compare buttons to the right edge.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);

    rightButtonsWidget = named(new QWidget(form), "rightButtonsWidget");
    horizontalLayout_2 = named(new QHBoxLayout(rightButtonsWidget), "horizontalLayout_2");
    horizontalLayout_2->setSpacing(4);
    horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    // This wrapper, not the button, is the layout's item. When updateControlsState hides the
    // button, the wrapper keeps its width and the row does not shift.
    profileCheckWidget = named(new QWidget(rightButtonsWidget), "profileCheckWidget");
    profileCheckWidget->setFixedWidth(110);
    profileCheckButton = named(new MenuButton(profileCheckWidget), "profileCheckButton");
    profileCheckButton->setCheckable(true);
    profileCheckButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    place(profileCheckButton, 0, 109);
    horizontalLayout_2->addWidget(profileCheckWidget);
    compareButton = named(new SquareButton(rightButtonsWidget), "compareButton");
    compareButton->setCheckable(true);
    compareButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    compareButton->setFixedSize(85, 24);
    horizontalLayout_2->addWidget(compareButton);
    horizontalLayout->addWidget(rightButtonsWidget);

    retranslateUi(form);
    // The chain follows the buttons from left to right. Each call places its second widget
    // directly after its first, so the calls have to stay in this order.
    QWidget::setTabOrder(autoProfileButton, genericProfileButton);
    QWidget::setTabOrder(genericProfileButton, loadProfileButton);
    QWidget::setTabOrder(loadProfileButton, autoMatchButton);
    QWidget::setTabOrder(autoMatchButton, profileCheckButton);
    QWidget::setTabOrder(profileCheckButton, compareButton);
}

// A later call would put back the plain "Auto Profile" text and the general tooltip, which the
// constructor and updateControlsState replace.
void profilePageToolbar::retranslateUi(QWidget* form) {
    form->setWindowTitle(formText("Form"));
    autoProfileButton->setText(formText("Auto Profile"));
    autoProfileButton->setToolTip(formText("Automatically build a device noise profile using the input image"));
    loadProfileButton->setText(formText("Load Profile"));
    loadProfileButton->setToolTip(formText("Load a device noise profile from the hard drive"));
    autoMatchButton->setText(formText("Auto Match"));
    autoMatchButton->setToolTip(
        formText("Automatically find and load a device noise profile that matches the input image"));
    genericProfileButton->setText(formText("Generic Profile"));
    genericProfileButton->setToolTip(formText("Create a generic device noise profile"));
    profileCheckButton->setText(formText("Profile Check"));
    profileCheckButton->setToolTip(formText("Profile Check helps to find the optimal value of Noise Level using a "
                                            "visually enhanced preview (Assist Image)"));
    compareButton->setText(formText("Variants"));
    compareButton->setToolTip(formText("Compare several variants of noise profiles"));
}

}  // namespace Ui

namespace brelka {

// setupUi has to come first, as everything after it uses the buttons it creates.
ProfilePageToolbar::ProfilePageToolbar(QWidget* parent) : CommonToolbar(parent) {
    setupUi(this);
    setButtonIcon(autoProfileButton, QStringLiteral("AutoProfile.png"));
    setButtonIcon(loadProfileButton, QStringLiteral("ProfileOpenLong.png"));
    setButtonIcon(autoMatchButton, QStringLiteral("AutoMatch.png"));
    setButtonIcon(genericProfileButton, QStringLiteral("GenericProfile.png"));
    setButtonIcon(profileCheckButton, QStringLiteral("TuningAssist.png"));
    setButtonIcon(compareButton, QStringLiteral("CompareVariants.png"));

    // The buttons stand at fixed places, so hiding this one leaves the others where they are.
    autoMatchButton->hide();
    // Wrapper and button are widened together from 110 to 117. No layout links them, and a button
    // wider than its wrapper would be cut off at the wrapper's edge.
    profileCheckWidget->setFixedWidth(117);
    profileCheckButton->setFixedWidth(117);

    autoProfileButton->updateFromCurrent = false;
    autoProfileMenu_ = new ActionsMenu(autoProfileButton);
    autoProfileMenu_->addGroup(0, false);
    mostNoisyFrameAction_ = autoProfileMenu_->addCodedAction(nullptr, kMostNoisyFrameEntry,
                                                             tr("Auto Profile (Most N&oisy Frame)"));
    // Bold marks the entry that a plain click on the button runs, see onAutoProfileButtonClicked.
    // font() returns a copy, so the changed font has to be set again.
    QFont bold = mostNoisyFrameAction_->font();
    bold.setBold(true);
    mostNoisyFrameAction_->setFont(bold);
    currentFrameAction_ =
        autoProfileMenu_->addCodedAction(nullptr, kCurrentFrameEntry, tr("Auto Profile (&Current Frame)"));
    autoProfileButton->setActionsMenu(autoProfileMenu_);
    autoProfileButton->setToolTip(tr("Automatically build a device noise profile using the most noisy video frame"));
}

ProfilePageToolbar::~ProfilePageToolbar() = default;

QWidget* ProfilePageToolbar::buttonRow() const { return buttonsWidget; }

// Call it once: the connections are plain, and a second call would deliver each signal twice.
void ProfilePageToolbar::attach() {
    CommonToolbar::attach();
    profilePage_ = qobject_cast<ProfilePage*>(page());
    BaseFiltrationTaskEditorForm* editor = editorWindow();
    // The cast gives null when the page is not a ProfilePage. No button is wired then, and
    // updateControlsState returns early as well.
    if (profilePage_ == nullptr || editor == nullptr) return;

    connect(editor, &BaseFiltrationTaskEditorForm::taskChanged, this, &ProfilePageToolbar::onTaskChanged);
    connect(profilePage_, &CommonEditorPage::previewModeChanged, this, &ProfilePageToolbar::onPreviewModeChanged);
    connect(autoProfileButton, &QToolButton::clicked, this, &ProfilePageToolbar::onAutoProfileButtonClicked);
    connect(mostNoisyFrameAction_, &QAction::triggered, profilePage_, &ProfilePage::autoBuildProfileWithMultiFrames);
    connect(currentFrameAction_, &QAction::triggered, profilePage_, &ProfilePage::autoBuildProfileWithCurrentFrame);
    if (const ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &ProfilePageToolbar::onStylistStyleChanged);
    }
    // The signal reports only later style changes, so the icon for the present style is set
    // directly.
    onStylistStyleChanged();
    // loadProfile is overloaded; qOverload<>() picks the version without parameters, and the
    // checked flag of clicked is dropped.
    connect(loadProfileButton, &QToolButton::clicked, profilePage_, qOverload<>(&ProfilePage::loadProfile));
    // clicked comes from the user's action and not from setChecked, so showing a state never
    // starts this command.
    connect(genericProfileButton, &QToolButton::clicked, profilePage_, &ProfilePage::toggleGenericProfile);
    connect(autoMatchButton, &QToolButton::clicked, profilePage_, &ProfilePage::autoMatchProfile);
    // toggled, unlike clicked, is also emitted by setChecked. Code that only mirrors a state into
    // this button or the compare button has to block signals first, or the state would return as a
    // new command.
    connect(profileCheckButton, &QToolButton::toggled, profilePage_, &ProfilePage::toggleProfileCheck);
    if (VariantGUIManager* manager = editor->variantManager()) {
        connect(compareButton, &QToolButton::toggled, manager, &VariantGUIManager::toggleComparison);
        connect(manager, &VariantGUIManager::comparisonToggled, this, &ProfilePageToolbar::onComparisonToggled);
    }
    // A task that is already open will not be announced by taskChanged, so it is taken over here,
    // with no old task to disconnect.
    if (ZkTask* t = editor->task()) onTaskChanged(nullptr, t);
    updateControlsState();
}

// Handles a click on the button itself; the two menu entries call the page directly.
void ProfilePageToolbar::onAutoProfileButtonClicked() {
    if (profilePage_ == nullptr) return;
    // The Shift key of the click that got here chooses the current frame.
    if (isShiftKeyDown()) {
        profilePage_->autoBuildProfileWithCurrentFrame();
    } else {
        profilePage_->autoBuildProfileWithMultiFrames();
    }
}

// Safe to call repeatedly, as it stores nothing and recomputes each state from its source.
void ProfilePageToolbar::updateControlsState() {
    BaseFiltrationTaskEditorForm* editor = editorWindow();
    if (profilePage_ == nullptr || editor == nullptr) return;
    const bool selection = profilePage_->view() != nullptr && profilePage_->view()->hasSelection();
    const ProfileMenuState state = profilePage_->menuState();
    autoProfileButton->setEnabled(state.autoMultiFrame || state.autoCurrentFrame);
    // With a selection in the view the texts read "Build Profile" and "Build Profile (Current
    // Frame)"; without one, "Auto" takes the place of "Build".
    const QString word = selection ? tr("Build") : tr("Auto");
    const QString text = tr("%1 Profile").arg(word);
    // Setting the text only when it differs spares the button needless updates.
    if (autoProfileButton->text() != text) autoProfileButton->setText(text);
    mostNoisyFrameAction_->setText(tr("%1 Profile (Most N&oisy Frame)").arg(word));
    mostNoisyFrameAction_->setEnabled(state.autoMultiFrame);
    currentFrameAction_->setText(tr("%1 Profile (&Current Frame)").arg(word));
    currentFrameAction_->setEnabled(state.autoCurrentFrame);
    compareButton->setVisible(editor->editorMode() == kAdvancedMode);
    ZkTask* t = editor->task();
    // The null test has to come first, then readiness, then the source type. A generic or
    // unfinished profile hides the Profile Check button.
    const bool builtProfile = t != nullptr && profileReady(t->currentProfile().profile) &&
                              profileSourceType(t->currentProfile().profile) == ProfileSourceType::BuiltOrLoaded;
    profileCheckButton->setVisible(builtProfile);
}

// Checks the button when the task's profile is generic; without a task it is unchecked. With
// `requireReady` false, a generic profile that is not ready yet also counts.
void ProfilePageToolbar::showGenericProfile(ZkTask* task, bool requireReady) {
    const DeviceNoiseProfile* profile = task != nullptr ? &task->currentProfile().profile : nullptr;
    const bool generic = profile != nullptr && (!requireReady || profileReady(*profile)) &&
                         profileSourceType(*profile) == ProfileSourceType::Generic;
    const QSignalBlocker blocker(genericProfileButton);
    genericProfileButton->setChecked(generic);
}

void ProfilePageToolbar::onTaskChanged(ZkTask* oldTask, ZkTask* newTask) {
    // Without this, changes in the task just left would go on reaching the toolbar.
    if (oldTask != nullptr) disconnect(oldTask, &ZkTask::profileChanged, this, &ProfilePageToolbar::onProfileChanged);
    if (newTask != nullptr) connect(newTask, &ZkTask::profileChanged, this, &ProfilePageToolbar::onProfileChanged);
    showGenericProfile(newTask, true);
}

// Ignores what the signal says about the change and reads the current task again.
void ProfilePageToolbar::onProfileChanged() { showGenericProfile(task(), false); }

void ProfilePageToolbar::onPreviewModeChanged(PreviewMode mode, PreviewMode) {
    const bool checked = mode == ProfilePage::kProfileCheckPreview;
    // Skips the update when the button already agrees, which is the case when the user's own click
    // on it caused the mode change.
    if (profileCheckButton->isChecked() == checked) return;
    const QSignalBlocker blocker(profileCheckButton);
    profileCheckButton->setChecked(checked);
}

void ProfilePageToolbar::onComparisonToggled(bool isComparing) {
    // The button's toggled signal leads to toggleComparison, so an unblocked setChecked would send
    // the manager's own news back to it.
    const QSignalBlocker blocker(compareButton);
    compareButton->setChecked(isComparing);
}

void ProfilePageToolbar::onStylistStyleChanged() {
    // Replaces the plain icon from the constructor; the name carries a %1 that themedIconName gets
    // to work with.
    setButtonIcon(compareButton, themedIconName(QStringLiteral("CompareVariants%1.png")));
}

}  // namespace brelka
