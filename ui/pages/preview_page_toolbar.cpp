/*
 * Lays out the toolbar above the preview and links its buttons to the page, the preview manager
 * and the variant manager. Control runs in a circle: a button emits a request, the receiver acts
 * and reports back, and a slot here brings the button into line with its signals blocked so that
 * the report does not become a new request. The constructor builds widgets and menus, and attach()
 * makes the connections once page and editor are available. The playback radius lives in the
 * application options, from which the button text is derived as well.
 */
#include "ui/pages/preview_page_toolbar.h"

#include "app/application.h"
#include "host/tasks/preview_animators.h"
#include "host/tasks/preview_manager.h"
#include "host/tasks/zk_task.h"
#include "ui/common/hooks.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/variant_gui_manager.h"
#include "ui/pages/preview_page.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/themed_icons.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/views/preview_page_view.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QToolButton>
#include <QWheelEvent>

namespace Ui {
namespace {

// Looks texts up in the context "previewPageToolbar", which differs from the context tr() uses in
// the PreviewPageToolbar class below. The same English text in both places needs a translation in
// each.
QString formText(const char* text) { return QCoreApplication::translate("previewPageToolbar", text); }

// Returns the object with its own type, so that creating, naming and assigning fit in one
// expression. It works for layouts as well as widgets, since both have setObjectName().
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

// Widgets get their parent on creation and are deleted with it. The order of the addWidget() calls
// is the order from left to right.
void previewPageToolbar::setupUi(QWidget* form) {
    // Keeps an object name that the caller has already given.
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("previewPageToolbar"));
    form->resize(778, 32);
    hboxLayout = named(new QHBoxLayout(form), "hboxLayout");
    hboxLayout->setSpacing(0);
    hboxLayout->setContentsMargins(0, 0, 0, 0);

    buttonsWidget = named(new QWidget(form), "buttonsWidget");
    buttonsWidget->setFixedSize(340, 32);
    buttonsLayout = named(new QHBoxLayout(buttonsWidget), "buttonsLayout");
    buttonsLayout->setContentsMargins(4, 4, 0, 4);
    buttonsLayout->setSpacing(5);

    putSelectionButton = named(new ZkToolButton(buttonsWidget), "putSelectionButton");
    putSelectionButton->setFixedSize(32, 24);
    putSelectionButton->setIconSize(QSize(20, 13));
    buttonsLayout->addWidget(putSelectionButton);

    playStopButton = named(new MenuButton(buttonsWidget), "playStopButton");
    playStopButton->setFixedSize(85, 24);
    playStopButton->setCheckable(true);
    playStopButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    buttonsLayout->addWidget(playStopButton);

    toggleAutoPreviewButton = named(new SquareButton(buttonsWidget), "toggleAutoPreviewButton");
    toggleAutoPreviewButton->setFixedSize(85, 24);
    toggleAutoPreviewButton->setCheckable(true);
    // Just a starting state; attach() replaces it with the state of the view before the toggled
    // signal is connected.
    toggleAutoPreviewButton->setChecked(true);
    toggleAutoPreviewButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    buttonsLayout->addWidget(toggleAutoPreviewButton);

    cacheLowWarningWidget = named(new QWidget(buttonsWidget), "cacheLowWarningWidget");
    cacheLowWarningWidget->setFixedSize(120, 24);
    auto* warningLayout = named(new QHBoxLayout(cacheLowWarningWidget), "warningLayout");
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(2);
    cacheLowWarningIconLabel = named(new QLabel(cacheLowWarningWidget), "cacheLowWarningIconLabel");
    cacheLowWarningIconLabel->setFixedSize(16, 16);
    warningLayout->addWidget(cacheLowWarningIconLabel);
    cacheLowWarningLabel = named(new LinkLabel(cacheLowWarningWidget), "cacheLowWarningLabel");
    cacheLowWarningLabel->setFixedSize(110, 16);
    warningLayout->addWidget(cacheLowWarningLabel);
    buttonsLayout->addWidget(cacheLowWarningWidget);
    // The stretch takes up the free space, so the buttons stay at the left while the warning is
    // hidden.
    buttonsLayout->addStretch(1);
    hboxLayout->addWidget(buttonsWidget);

    // The expanding spacer pushes the right group to the far edge when the toolbar gets wider.
    hboxLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // A common parent for the two buttons, so that updateControlsState() can show or hide both
    // with one call.
    rightButtonsWidget = named(new QWidget(form), "rightButtonsWidget");
    horizontalLayout = named(new QHBoxLayout(rightButtonsWidget), "horizontalLayout");
    horizontalLayout->setSpacing(4);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    filterSettingsCheckButton = named(new MenuButton(rightButtonsWidget), "filterSettingsCheckButton");
    // A provisional width; attach() measures the mode names and fixes the final one.
    filterSettingsCheckButton->setFixedSize(170, 24);
    filterSettingsCheckButton->setCheckable(true);
    filterSettingsCheckButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    horizontalLayout->addWidget(filterSettingsCheckButton);
    compareButton = named(new SquareButton(rightButtonsWidget), "compareButton");
    compareButton->setFixedSize(85, 24);
    compareButton->setCheckable(true);
    compareButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    horizontalLayout->addWidget(compareButton);
    hboxLayout->addWidget(rightButtonsWidget);

    // Has to come last, as it uses the widgets created above.
    retranslateUi(form);
}

// Sets the plain form texts. The constructor afterwards replaces the play button text and wraps
// the warning text in a link, so after another call to this method those two steps have to be
// repeated.
void previewPageToolbar::retranslateUi(QWidget* form) {
    form->setWindowTitle(formText("Form"));
    putSelectionButton->setToolTip(
        formText("Select a preview area in the center of the viewer.\nYou can also double-click any part of the "
                 "image to select a preview area there."));
    // The button shows its icon alone; its purpose is told by the tip.
    putSelectionButton->setText(QString());
    playStopButton->setToolTip(formText("Start/Stop Playback"));
    playStopButton->setText(formText("Play All "));
    toggleAutoPreviewButton->setToolTip(formText("Show preview/original image"));
    toggleAutoPreviewButton->setText(formText("Preview"));
    cacheLowWarningWidget->setToolTip(
        formText("Preview cache size may be too small for smooth playback.\nClick to adjust the setting..."));
    cacheLowWarningIconLabel->setText(QString());
    cacheLowWarningLabel->setText(formText("Cache Too Small"));
    filterSettingsCheckButton->setToolTip(
        formText("Filte Settings Check modes help to verify and adjust the most important filter settings using a "
                 "visually enhanced preview (Assist Image)."));
    filterSettingsCheckButton->setText(formText("Filter Settings Check"));
    compareButton->setToolTip(
        formText("Compare variants of preview prepared with different noise profiles and/or filter presets"));
    compareButton->setText(formText("Variants"));
}

}  // namespace Ui

namespace brelka {
namespace {

// Works on a copy of the font, so the caller has to hand the result back through setFont() for it
// to take effect.
QFont weighted(QFont font, bool bold) {
    font.setBold(bold);
    return font;
}

}  // namespace

PreviewPageToolbar::PreviewPageToolbar(QWidget* parent) : CommonToolbar(parent) {
    // Comes first, because the rest of the constructor works on the widgets it creates.
    setupUi(this);
    setButtonIcon(putSelectionButton, QStringLiteral("PutSelection.png"));
    setButtonIcon(playStopButton, QStringLiteral("Preview.png"));
    setButtonIcon(toggleAutoPreviewButton, QStringLiteral("ToggleAutoPreview.png"));
    setButtonIcon(compareButton, QStringLiteral("CompareVariants.png"));

    // The playback menu: commands in column 0, the number of frames in column 1.
    playStopButton->updateFromCurrent = false;
    playMenu_ = playStopButton->actionsMenu();
    playMenu_->addGroup(kCommandColumn, false);
    playMenu_->addGroup(kRadiusColumn, true);
    // The command codes 0, 1 and 2 overlap with radii 1 and 2 in the other column. A code is
    // therefore meaningful only together with its group, which the handler in attach() checks.
    playAction_ = playMenu_->addCodedAction(nullptr, 0, tr("Play"), false, false, QString(), kCommandColumn);
    // Bold marks the command that a press of the button itself would carry out;
    // updateControlsState() moves the mark later.
    playAction_->setFont(weighted(playAction_->font(), true));
    stopCurrentAction_ =
        playMenu_->addCodedAction(nullptr, 1, tr("Stop (Current Frame)"), false, false, QString(), kCommandColumn);
    stopInitialAction_ =
        playMenu_->addCodedAction(nullptr, 2, tr("Stop (Initial Frame)"), false, true, QString(), kCommandColumn);
    playMenu_->addCodedAction(nullptr, kAllFramesRadius, tr("%1 Frames").arg(tr("All")), false, false, QString(),
                              kRadiusColumn);
    // Runs down from the radius just below the "all frames" code to 1. The text gives the total,
    // counting the frames on both sides and the current one: radius 3 reads "7 Frames", radius 1
    // reads "3 Frames".
    for (int radius = kAllFramesRadius - 1; radius >= 1; --radius) {
        playMenu_->addCodedAction(nullptr, radius, tr("%1 Frames").arg(2 * radius + 1), false, false, QString(),
                                  kRadiusColumn);
    }
    // The lock keeps this initial selection from being announced as a choice by the user. It is a
    // counter, so each increment needs its decrement.
    ++playMenu_->signalLock;
    playMenu_->setCurrentActionCode(storedRadius(), kRadiusColumn);
    --playMenu_->signalLock;
    playStopButton->setActionsMenu(playMenu_);
    refreshPlayButtonText();

    cacheLowWarningLabel->setTextFormat(Qt::RichText);
    // Wraps the text that setupUi() has set, so it must run after it and just once. The anchor
    // makes the label emit linkActivated when clicked; the handler does not look at the target.
    cacheLowWarningLabel->setText(QStringLiteral("<a href=\"preferences\">%1</a>").arg(cacheLowWarningLabel->text()));
    cacheLowWarningLabel->setColorsSet(LinkLabel::DefaultLink);
    // Stays hidden until the preview manager reports, during attach()'s connections, that the
    // cache requirement has changed.
    cacheLowWarningWidget->hide();
    cacheLowWarningIconLabel->setPixmap(createPixmap(QStringLiteral("Warning.png")));

    // The check menu is the page's to fill; the toolbar sets the texts itself.
    filterSettingsCheckButton->updateFromCurrent = false;
    // Still empty here; attach() lets the page fill it.
    filterCheckMenu_ = new ActionsMenu(filterSettingsCheckButton);
    filterSettingsCheckButton->setActionsMenu(filterCheckMenu_);
    // Turning the wheel over the button steps through the check modes without opening the menu.
    connect(filterSettingsCheckButton, &MenuButton::wheelEventOccurred, this,
            &PreviewPageToolbar::onFilterSettingsCheckButtonWheenEvent);
    setButtonIcon(filterSettingsCheckButton, QStringLiteral("TuningAssist.png"));
}

PreviewPageToolbar::~PreviewPageToolbar() = default;

// Without application options the answer is "all frames", which also decides the button text.
int PreviewPageToolbar::storedRadius() {
    const BrelkaVideoOptions* options = applicationOptions();
    return options != nullptr ? options->playbackRadius : kAllFramesRadius;
}

// Radius 2 gives the number 5, the same total as in the menu. The code for all frames has a text
// of its own, since 2 * radius + 1 would mean nothing for it.
QString PreviewPageToolbar::playButtonText(int radius) {
    if (radius == kAllFramesRadius) return tr("Play All ");
    return tr("Play  %1").arg(2 * radius + 1);
}

void PreviewPageToolbar::refreshPlayButtonText() { playStopButton->setText(playButtonText(storedRadius())); }

void PreviewPageToolbar::attach() {
    CommonToolbar::attach();
    // The cast gives null when the page is of another kind. The toolbar then stays unconnected,
    // and the slots that use previewPage_ test it for null.
    previewPage_ = qobject_cast<PreviewPage*>(page());
    BaseFiltrationTaskEditorForm* editor = editorWindow();
    if (previewPage_ == nullptr || editor == nullptr) return;

    connect(this, &PreviewPageToolbar::putSelectionRequested, previewPage_, &PreviewPage::putSelection);
    connect(putSelectionButton, &QToolButton::clicked, this, &PreviewPageToolbar::putSelectionRequested);

    if (PreviewPageView* view = previewPage_->previewView()) {
        // Set before toggled is connected below, so that taking over the state of the view does
        // not come back to the page as a request.
        toggleAutoPreviewButton->setChecked(view->isAutoPreview());
        connect(view, &ZoomSelectView::autoPreviewToggled, this, &PreviewPageToolbar::onAutoPreviewToggled);
    }
    connect(toggleAutoPreviewButton, &QToolButton::toggled, this, &PreviewPageToolbar::onToggleAutoPreviewButtonToggled);

    if (PreviewManager* manager = editor->previewManager()) {
        connect(manager, &PreviewManager::playbackStarted, this, &PreviewPageToolbar::onPlaybackStarted);
        connect(manager, &PreviewManager::playbackStopped, this, &PreviewPageToolbar::onPlaybackStopped);
        // The value carried by the signal shows or hides the warning directly. The connection to
        // playbackStopped below hides it at the end of playback, whatever the last value was.
        connect(manager, &PreviewManager::smoothPlaybackCacheSizeRequirementChanged, cacheLowWarningWidget,
                &QWidget::setVisible);
        connect(manager, &PreviewManager::playbackStopped, cacheLowWarningWidget, &QWidget::hide);
        // startPlayback is overloaded, so the version that takes the radius has to be named.
        connect(this, &PreviewPageToolbar::startPlaybackRequested, manager,
                qOverload<Int>(&PreviewManager::startPlayback));
        connect(this, &PreviewPageToolbar::stopPlaybackCurrentRequested, manager, &PreviewManager::stopPlaybackCurrent);
        connect(this, &PreviewPageToolbar::stopPlaybackInitialRequested, manager, &PreviewManager::stopPlaybackInitial);
    }
    connect(cacheLowWarningLabel, &QLabel::linkActivated, this, &PreviewPageToolbar::onCacheLowWarningLinkActivated);
    connect(previewPage_, &CommonEditorPage::previewModeChanged, this, &PreviewPageToolbar::onPreviewModeChanged);

    // Only the radius column chooses a playback; the commands have their own connections.
    connect(playStopButton, &MenuButton::currentChanged, this, [this](int code, int group) {
        if (group == kRadiusColumn) onPlayActionWithRadiusTriggered(code);
    });
    // Connected to toggled and not to clicked, so a setChecked() from code would start or stop
    // playback too. That is why onPlaybackStarted() and onPlaybackStopped() block the signals.
    connect(playStopButton, &QToolButton::toggled, this, &PreviewPageToolbar::onPlayStopButtonToggled);
    connect(playAction_, &QAction::triggered, this, &PreviewPageToolbar::onPlayActionTriggered);
    // The two stop commands are passed on signal to signal and reach the manager through the
    // connections above.
    connect(stopCurrentAction_, &QAction::triggered, this, &PreviewPageToolbar::stopPlaybackCurrentRequested);
    connect(stopInitialAction_, &QAction::triggered, this, &PreviewPageToolbar::stopPlaybackInitialRequested);

    if (const ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &PreviewPageToolbar::onStylistStyleChanged);
    }
    // Called once by hand, because the connection covers just later style changes and the
    // constructor has set the icons without regard to the theme.
    onStylistStyleChanged();

    if (VariantGUIManager* manager = editor->variantManager()) {
        // Linked in both directions; the blocker in onComparisonToggled() keeps the two from
        // answering each other.
        connect(compareButton, &QToolButton::toggled, manager, &VariantGUIManager::toggleComparison);
        connect(manager, &VariantGUIManager::comparisonToggled, this, &PreviewPageToolbar::onComparisonToggled);
    }
    connect(filterSettingsCheckButton, &QToolButton::clicked, this,
            &PreviewPageToolbar::onFilterSettingsCheckButtonClicked);

    previewPage_->fillCheckMenu(filterCheckMenu_);
    // The button is as wide as the longest mode name needs.
    QString longest;
    const QFontMetrics metrics(filterSettingsCheckButton->font());
    for (const CommonEditorPage::PreviewModeEntry& entry : previewPage_->previewModes()) {
        // In the final result mode the button shows its general caption and not the name of the
        // mode, so that name does not count for the width.
        if (entry.code == kFinalResultPreview) continue;
        const QString name = entry.captions.value(0);
        // Compares widths in pixels and not numbers of letters, since a shorter name can be the
        // wider one.
        if (metrics.horizontalAdvance(name) > metrics.horizontalAdvance(longest)) longest = name;
    }
    const QString text = filterSettingsCheckButton->text();
    // The longest name is put in for the measurement and the real text is restored afterwards.
    // setFixedSize() sets the minimum and the maximum, so both limits are lifted before the new
    // width is fixed. With this the button keeps its width when the mode name changes.
    filterSettingsCheckButton->setText(longest);
    filterSettingsCheckButton->setMinimumSize(0, 0);
    filterSettingsCheckButton->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    filterSettingsCheckButton->setFixedSize(filterSettingsCheckButton->sizeHint().width(), 24);
    filterSettingsCheckButton->setText(text);
    // Brings visibility, enabled states and fonts up to date now that the editor can be reached.
    updateControlsState();
}

void PreviewPageToolbar::updateDPI() {
    CommonToolbar::updateDPI();
    // The icon and the warning pixmap are made anew after the base class has dealt with the change
    // of resolution.
    setButtonIcon(filterSettingsCheckButton, QStringLiteral("TuningAssist.png"));
    refreshPlayButtonText();
    cacheLowWarningIconLabel->setPixmap(createPixmap(QStringLiteral("Warning.png")));
}

// ---- playback ----------------------------------------------------------------------------------

void PreviewPageToolbar::startPlayback(int radius) {
    // Stored before the request goes out, so that storedRadius() gives the new value to everything
    // that follows, including the button text. Without options the request still carries the
    // chosen radius.
    if (BrelkaVideoOptions* options = applicationOptions()) options->setPlaybackRadius(radius);
    emit startPlaybackRequested(radius);
    refreshPlayButtonText();
}

// Reached when the user presses the button; changes that merely follow the manager are blocked.
// Checked starts with the stored radius, unchecked stops.
void PreviewPageToolbar::onPlayStopButtonToggled(bool checked) {
    if (checked) {
        startPlayback(storedRadius());
        return;
    }
    const BrelkaVideoOptions* options = applicationOptions();
    // The option chooses the frame on which playback ends. Without options it is the current
    // frame, the same rule by which updateControlsState() picks the bold stop command.
    if (options == nullptr || options->stopPlaybackOnCurrentFrame) {
        emit stopPlaybackCurrentRequested();
    } else {
        emit stopPlaybackInitialRequested();
    }
}

// The Play command repeats the last radius chosen, while an entry of the radius column brings its
// own and makes it the stored one.
void PreviewPageToolbar::onPlayActionTriggered() { startPlayback(storedRadius()); }

void PreviewPageToolbar::onPlayActionWithRadiusTriggered(int radius) { startPlayback(radius); }

// Playback can also start from the menu, where the button has not been pressed. The blocker
// matters: an announced check would run onPlayStopButtonToggled() and ask for a second start.
void PreviewPageToolbar::onPlaybackStarted() {
    if (playStopButton->isChecked()) return;
    const QSignalBlocker blocker(playStopButton);
    playStopButton->setChecked(true);
}

// The same for the end of playback, for instance after a stop command from the menu. Unblocked,
// the change would send another stop request.
void PreviewPageToolbar::onPlaybackStopped() {
    if (!playStopButton->isChecked()) return;
    const QSignalBlocker blocker(playStopButton);
    playStopButton->setChecked(false);
}

void PreviewPageToolbar::onCacheLowWarningLinkActivated() {
    BaseFiltrationTaskEditorForm* editor = editorWindow();
    // The click has no effect when there is no editor or no main menu.
    if (editor != nullptr && editor->mainMenu() != nullptr) {
        editor->mainMenu()->openPreferences(MainMenu::kFiltrationPage);
    }
}

// ---- preview, checks and variants -------------------------------------------------------------------

void PreviewPageToolbar::onToggleAutoPreviewButtonToggled(bool on) {
    if (previewPage_ != nullptr) previewPage_->setAutoPreview(on);
}

// The view has already changed at this point. Without the blocker the button would send the same
// state to the page again.
void PreviewPageToolbar::onAutoPreviewToggled(Bool on) {
    const QSignalBlocker blocker(toggleAutoPreviewButton);
    toggleAutoPreviewButton->setChecked(on);
}

void PreviewPageToolbar::onComparisonToggled(bool on) {
    // Keeps the update from calling toggleComparison() on the manager that has just reported it.
    const QSignalBlocker blocker(compareButton);
    compareButton->setChecked(on);
}

// Check box state, menu mark and text all follow from the new mode; the previous one is not used.
// On entering a check mode the button becomes checked and shows the mode's name. On returning to
// the final result it is unchecked and reads "Filter Settings Check" again.
void PreviewPageToolbar::onPreviewModeChanged(PreviewMode mode, PreviewMode) {
    const bool checked = mode != kFinalResultPreview;
    if (filterSettingsCheckButton->isChecked() != checked) {
        const QSignalBlocker blocker(filterSettingsCheckButton);
        filterSettingsCheckButton->setChecked(checked);
    }
    PreviewPage::showPreviewModeInCheckMenu(mode, filterCheckMenu_);
    QString text = tr("Filter Settings Check");
    if (mode != kFinalResultPreview && previewPage_ != nullptr) text = previewPage_->previewModeName(mode);
    filterSettingsCheckButton->setText(text);
}

void PreviewPageToolbar::onFilterSettingsCheckButtonClicked() {
    // The checked state shows the preview mode, not the click.
    {
        // A checkable button flips its state before clicked is emitted, so it is flipped back
        // here, without a toggled signal. The state then changes in onPreviewModeChanged(), if the
        // user picks a mode.
        const QSignalBlocker blocker(filterSettingsCheckButton);
        filterSettingsCheckButton->setChecked(!filterSettingsCheckButton->isChecked());
    }
    // The menu opens at the lower left corner of the button, in screen coordinates.
    const QPoint below = filterSettingsCheckButton->mapToGlobal(filterSettingsCheckButton->rect().bottomLeft());
    // A hook, when set, runs the menu in place of exec(), which does not return until the menu is
    // closed.
    if (uiHooks().runMenu) {
        uiHooks().runMenu(filterCheckMenu_, below);
    } else {
        filterCheckMenu_->exec(below);
    }
}

void PreviewPageToolbar::onStopCheckActionTriggered() {
    // Only the mode is set; the button is updated when the page reports the change to
    // onPreviewModeChanged().
    if (previewPage_ != nullptr) previewPage_->setPreviewMode(kFinalResultPreview);
}

void PreviewPageToolbar::onFilterSettingsCheckButtonWheenEvent(QWheelEvent* event) {
    if (event == nullptr) return;
    // Turning the wheel up gives a positive value and passes false, turning it down passes true. A
    // purely sideways movement has a y of 0 and also passes true.
    PreviewPage::stepCheckModeByWheel(filterCheckMenu_, event->angleDelta().y() <= 0);
}

// The %1 in each name is the place for the theme's part of the file name. The play and check
// buttons keep the icons set elsewhere.
void PreviewPageToolbar::onStylistStyleChanged() {
    setButtonIcon(putSelectionButton, themedIconName(QStringLiteral("PutSelection%1.png")));
    setButtonIcon(compareButton, themedIconName(QStringLiteral("CompareVariants%1.png")));
    setButtonIcon(toggleAutoPreviewButton, themedIconName(QStringLiteral("ToggleAutoPreview%1.png")));
}

// ---- controls state ---------------------------------------------------------------------------------

void PreviewPageToolbar::updateControlsState() {
    BaseFiltrationTaskEditorForm* editor = editorWindow();
    if (editor == nullptr) return;
    // Checks and variants are offered in advanced mode alone.
    rightButtonsWidget->setVisible(editor->editorMode() == kAdvancedMode);
    ZkTask* t = editor->task();
    // A single frame cannot be played, so at least two valid frames are needed.
    playStopButton->setEnabled(t != nullptr && t->validFrameCount() > 1);
    refreshPlayButtonText();

    PreviewManager* manager = editor->previewManager();
    // Without a manager nothing can be playing, so that counts as idle. Play and the two stop
    // commands are enabled in turn, depending on this.
    const bool idle = manager == nullptr || manager->playbackAnimator().isStopped();
    playAction_->setEnabled(idle);
    playAction_->setFont(weighted(playAction_->font(), idle));
    stopCurrentAction_->setEnabled(!idle);
    stopInitialAction_->setEnabled(!idle);
    const BrelkaVideoOptions* options = applicationOptions();
    // While playing, exactly one stop command is bold, namely the one the button would carry out.
    // With the option off, "Initial Frame" is bold and "Current Frame" is plain but still enabled.
    // When idle, neither is bold and Play is.
    const bool atCurrent = options == nullptr || options->stopPlaybackOnCurrentFrame;
    stopCurrentAction_->setFont(weighted(stopCurrentAction_->font(), !idle && atCurrent));
    stopInitialAction_->setFont(weighted(stopInitialAction_->font(), !idle && !atCurrent));
}

}  // namespace brelka
