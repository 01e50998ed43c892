// The noise-profile side panel and its beginner panel on the test editor window, over the
// fixture task's profiles: the form, one undo entry per slider drag (real mouse events),
// group-reset texts, the device-text limits, the mode field's height, the hidden gestures,
// generic and built profiles, the beginner-mode conversion and the switch to advanced mode,
// the quality figure, the preview-mode highlight, the history menus and a reviewed picture.
#include "ui/pages/profile_page_simple_side_panel.h"

#include "engine/profile/building/profile_analysis.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/profile_variant.h"
#include "ui/common/hooks.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/editor/support/test_select_view.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/editor/viewer_frame.h"
#include "ui/support/golden_image.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/controls/edit_handlers.h"
#include "ui/widgets/controls/file_name_edit_with_popup.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/mode_comment_label.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Puts the beginner panel on a small page class that records the slots the panel calls, while the
// history and the named file load act on a real profile variant. A control's change goes into the
// variant's profile and its undo stack, and the variant's changes come back to refresh the panel.
// The tests therefore look in two places: the recorded calls show what the panel asked of the
// page, the profile and its history show what it changed itself. open() connects task, page and
// window and must come first, because the panel pointer is null until then.
int qInitResources_generic_profiles();

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::EditorTask;
using test::TestEditorWindow;

using TestView = test::TestSelectView;

// A page with the noise-profile page's slots the panel calls; each call is recorded, the
// history and file slots act on the task as the real page does.
class TestProfilePage : public CommonEditorPage {
    Q_OBJECT

public:
    TestProfilePage() {
        panel = new ProfilePageSimpleSidePanel(this);
        // The page has no advanced panel. Switching to advanced mode here changes the window's
        // mode without another panel to show.
        setSidePanels(panel, nullptr);
    }
    ZoomView* createZoomView(bool isMain, int) override {
        return new TestView(viewerFrame, kProfilePage, isMain, !isMain);
    }
    int maxViewerMode() const override { return 6; }
    // Needs an attached window that holds a task, so the slots using it work only after open().
    ProfileVariant& variant() const { return editorWindow()->task()->currentProfile(); }

    ProfilePageSimpleSidePanel* panel = nullptr;
    QStringList calls;

public slots:
    void undo() {
        calls << "undo";
        // The first argument gives the direction: true undoes, false redoes.
        variant().undoRedo(true, -1);
    }
    void redo() {
        calls << "redo";
        variant().undoRedo(false, -1);
    }
    void loadProfile() { calls << "loadProfile"; }
    // Unlike the overload without a name, this one really loads. The call is recorded before the
    // load, so a path that does not exist still appears in the list.
    void loadProfile(const QString& fileName) {
        calls << "loadProfile " + fileName;
        variant().loadProfile(fileName, false, 0);
    }
    void saveProfile() { calls << "saveProfile"; }
    void showProfileViewer() { calls << "showProfileViewer"; }
    // Only recorded, so the history itself does not move. moc keeps the parameter type as it is
    // spelled here, and string-based connections compare that text, namespace included.
    void historySwitchTo(brelka::Int id) { calls << QStringLiteral("historySwitchTo %1").arg(id); }
    void saveProfileEXIFToFile(brelka::Bool generateSpecialName) {
        calls << QStringLiteral("saveProfileEXIFToFile %1").arg(generateSpecialName ? "special" : "plain");
    }
    void updateProfileDevNameMode() { calls << "updateProfileDevNameMode"; }
    void toggleProfileCheck() {
        calls << "toggleProfileCheck";
        // Leaves mode 4 if it is active and enters it otherwise. The panel learns of the result
        // through the page's mode change.
        setPreviewMode(previewMode() == 4 ? kFinalResultPreview : 4);
    }
};

void send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // In Qt a move event names no button of its own; the held ones are in buttons. For a release
    // the caller passes Qt::NoButton there, since nothing is held any more.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, modifiers);
    // Sent and not posted: the event lives on the stack, and its effect can be checked in the next
    // statement.
    QApplication::sendEvent(w, &e);
}

// Computes the middle of the slider's handle in the slider's own coordinates. A press there grabs
// the handle, while a press beside it would land on the groove and start no drag. The option is
// filled by hand because the slider's own initStyleOption() is protected.
QPoint handleCentre(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

class ProfileSidePanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Registers the generic profiles' resources before the first test. The static guards
        // against a second registration when the suite runs again.
        static const bool registered = (qInitResources_generic_profiles(), true);
        (void)registered;
    }

    // Takes the editor mode as an argument so that a test can start in advanced mode and check the
    // switch to beginner mode itself.
    void open(int editorMode = kBeginnerMode, bool readyProfile = true) {
        task_ = EditorEnvironment::makeTask({}, readyProfile);
        page_ = new TestProfilePage;
        panel_ = page_->panel;
        window_.setCentralWidget(page_);
        window_.setPage(page_, kProfilePage);
        window_.setEditorMode(editorMode);
        ASSERT_TRUE(page_->attachToEditor(&window_, kProfilePage));
        window_.setTask(task_.task.get());
        window_.resize(1100, 900);
        window_.show();
        QApplication::processEvents();
    }
    ProfileVariant& variant() { return task_.task->currentProfile(); }
    // A write through this reference goes straight into the struct: it makes no history entry and
    // sends no signal.
    DeviceNoiseProfile& profile() { return variant().profile; }
    size_t undoCount() { return variant().history.undoStack().size(); }
    // Needs at least one entry, since back() on an empty stack is undefined.
    std::string lastUndoText() { return variant().history.undoStack().back()->undoText.toStdString(); }
    const ProfilePageSidePanel::TuningWidgets& tuning() { return panel_->tuningWidgets(); }
    DeviceNameModePanel* names() { return panel_->deviceNameModePanel(); }

    // Declared first, so the environment exists before the window and the task and is destroyed
    // after them.
    EditorEnvironment env_;
    TestEditorWindow window_;
    EditorTask task_;
    TestProfilePage* page_ = nullptr;
    ProfilePageSimpleSidePanel* panel_ = nullptr;
};

TEST_F(ProfileSidePanelTest, FormAndConstruction) {
    open();
    EXPECT_EQ(panel_->objectName(), QStringLiteral("ProfilePageSidePanel"));
    // Equal minimum and maximum fix the panel's width.
    EXPECT_EQ(panel_->minimumWidth(), 290);
    EXPECT_EQ(panel_->maximumWidth(), 290);
    EXPECT_EQ(panel_->deviceNoiseProfileGroupBox->title(), QStringLiteral("Device Noise Profile"));
    EXPECT_TRUE(panel_->deviceNoiseProfileGroupBox->font().bold());
    // Child widgets inherit their parent's font, so the content needs a font of its own or the
    // bold title would spread to every control in the box.
    EXPECT_FALSE(panel_->deviceNoiseProfileWidget->font().bold());
    EXPECT_EQ(panel_->profileNameWidget->height(), 48);
    EXPECT_EQ(panel_->profileNameEdit->height(), 22);
    EXPECT_EQ(panel_->undoButton->width(), 37);
    EXPECT_EQ(panel_->redoButton->width(), 37);
    EXPECT_EQ(panel_->undoButton->actionsMenu(), panel_->undoMenu());
    EXPECT_EQ(panel_->redoButton->actionsMenu(), panel_->redoMenu());
    EXPECT_EQ(panel_->profileOpenButton->toolTip(), QStringLiteral("Load a device noise profile..."));
    EXPECT_EQ(panel_->profileInfoButton->toolTip(), QStringLiteral("Profile viewer: details of current noise profile"));
    // The focus chain is the tab order: Open is followed by Save.
    EXPECT_EQ(panel_->profileOpenButton->nextInFocusChain(), panel_->profileSaveButton);
    EXPECT_EQ(names()->deviceNameAndModeCaptionLabel->text(), QStringLiteral("Device Name and Mode:"));
    EXPECT_EQ(names()->deviceNameEdit->maxLength(), 50);
    EXPECT_EQ(names()->deviceNameEdit->toolTip(), QStringLiteral("Optional device name (e.g., 'Nikon D90')"));
    EXPECT_EQ(names()->parentWidget(), panel_->firstScrollGroup());
    EXPECT_EQ(panel_->statsPanel()->parentWidget(), panel_->secondScrollGroup());
    EXPECT_EQ(panel_->scrollArea()->windowTitle(), QStringLiteral("Profile Tuning"));

    EXPECT_EQ(tuning().tuningGroup->title(), QStringLiteral("Profile Check and Tuning"));
    EXPECT_EQ(tuning().profileCheckGroup->parentWidget(), tuning().tuningGroup);
    EXPECT_NE(tuning().profileCheckGroup->toggleButton(), nullptr);
    EXPECT_FALSE(tuning().profileCheckGroup->isChecked());
    EXPECT_NE(tuning().profileCheckGroup->helpIcon(), nullptr);
    EXPECT_EQ(tuning().genericNoiseGroup->title(), QStringLiteral("Generic Noise"));
    EXPECT_EQ(tuning().noiseLevelGroup->title(), QStringLiteral("Noise Level"));
    EXPECT_EQ(SidePanelScrollArea::settingName(tuning().noiseLevelSlider), QStringLiteral("Overall Noise Level"));
    // In units of a hundredth around 1.0 this range covers factors from 1 - 100 / 100 = 0 to 1 +
    // 150 / 100 = 2.5.
    EXPECT_EQ(tuning().noiseLevelSlider->preciseMinimum(), -100);
    EXPECT_EQ(tuning().noiseLevelSlider->preciseMaximum(), 150);
    EXPECT_EQ(tuning().genericNoiseSlider->preciseMaximum(), 50);
    EXPECT_FLOAT_EQ(tuning().noiseLevelSlider->floatValue(), 1.0f);
    // The defaults leave every group collapsed.
    EXPECT_TRUE(tuning().tuningGroup->isCollapsed());

    // isHidden() reports the label's own state, so a hidden parent could not make this pass by
    // accident.
    EXPECT_TRUE(panel_->statsPanel()->simpleMatchLabel->isHidden());
    EXPECT_TRUE(panel_->statsPanel()->simpleMatchCaptionLabel->isHidden());
    EXPECT_EQ(panel_->qualityLabel(), panel_->statsPanel()->simpleQualityLabel);
    EXPECT_EQ(panel_->matchLabel(), panel_->statsPanel()->simpleMatchLabel);
    EXPECT_EQ(panel_->vboxLayout->contentsMargins().bottom(), 4);
    EXPECT_EQ(panel_->modeCommentLabel->layout()->contentsMargins().top(), 9);
    // A ready profile: the beginner comment shows, the name field shows the variant's name.
    EXPECT_TRUE(panel_->modeCommentLabel->isVisible());
    EXPECT_TRUE(panel_->profileSaveButton->isEnabled());
    EXPECT_FALSE(panel_->profileNameEdit->nameLabel()->text().isEmpty());
    EXPECT_NE(panel_->profileNameEdit->nameLabel()->text(), QStringLiteral("profile not ready"));
}

TEST_F(ProfileSidePanelTest, ButtonsReachThePage) {
    open();
    panel_->profileOpenButton->click();
    panel_->profileSaveButton->click();
    panel_->profileInfoButton->click();
    // The signal stands in for a choice in the field's popup. The file does not exist, which is
    // enough to see the name reach the page.
    emit panel_->profileNameEdit->fileSelected(QStringLiteral("/no/such.dnp"));
    EXPECT_EQ(page_->calls, QStringList({"loadProfile", "saveProfile", "showProfileViewer", "loadProfile /no/such.dnp"}));
    QString root;
    // The argument is a reference that the panel fills in during the call, so it can be read right
    // after the emit.
    emit panel_->profileNameEdit->beforeShowMenu(root);
    EXPECT_EQ(root, env_.options().profileDir);
}

TEST_F(ProfileSidePanelTest, SliderDragMakesOneUndoEntry) {
    open();
    // The groups start collapsed, and the handle can only be hit on a slider that is visible and
    // laid out.
    panel_->scrollArea()->expandAll();
    PreciseSlider* slider = tuning().noiseLevelSlider;
    QApplication::processEvents();
    ASSERT_TRUE(slider->isVisible());
    const size_t before = undoCount();

    QPoint at = handleCentre(slider);
    send(slider, QEvent::MouseButtonPress, at);
    ASSERT_TRUE(slider->isSliderDown());
    int moves = 0;
    // Moves one pixel at a time until the slider shows 50. The limit of 400 ends the loop if the
    // slider stops following the mouse.
    while (slider->preciseValue() < 50 && moves < 400) {
        at.rx() += 1;
        send(slider, QEvent::MouseMove, at, Qt::LeftButton);
        ++moves;
    }
    // The loop ends at 50 or above, so this also rejects a slider that jumps past the value, for
    // instance from 45 to 55.
    ASSERT_EQ(slider->preciseValue(), 50);
    // Several moves are needed for the single history entry to prove anything.
    EXPECT_GT(moves, 5);
    EXPECT_TRUE(panel_->isDragPending());
    EXPECT_EQ(undoCount(), before);  // nothing recorded while dragging
    // The profile follows the drag at once, 1 + 50 / 100 = 1.5, although the history still waits
    // for the release.
    EXPECT_FLOAT_EQ(profile().filterDefaults[1], 1.5f);
    // While dragging the preview keeps its running calculation.
    Bool stop = true;
    panel_->onNewPreviewImageRequestedWhileBusy(&stop);
    EXPECT_FALSE(stop);
    send(slider, QEvent::MouseButtonRelease, at, Qt::NoButton);

    EXPECT_FALSE(panel_->isDragPending());
    ASSERT_EQ(undoCount(), before + 1);
    // The text spans the drag from its first value to its last, and the steps in between leave no
    // trace.
    EXPECT_EQ(lastUndoText(), "Undo Overall Noise Level: +0 -> +50");
    variant().undoRedo(true, -1);
    EXPECT_FLOAT_EQ(profile().filterDefaults[1], 1.0f);
    EXPECT_EQ(slider->preciseValue(), 0);
    // Set again because the call during the drag cleared it. With the drag over, the panel must
    // leave it true.
    stop = true;
    panel_->onNewPreviewImageRequestedWhileBusy(&stop);
    EXPECT_TRUE(stop);
}

TEST_F(ProfileSidePanelTest, ValueChangeAndGroupResetEachRecordOneEntry) {
    open();
    panel_->scrollArea()->expandAll();
    const size_t before = undoCount();
    // Without a press there is no drag to wait for, so the change is recorded immediately: 1.2 is
    // shown as +20.
    tuning().noiseLevelSlider->setFloatValue(1.2f);
    ASSERT_EQ(undoCount(), before + 1);
    EXPECT_EQ(lastUndoText(), "Undo Overall Noise Level: +0 -> +20");
    EXPECT_FLOAT_EQ(profile().filterDefaults[1], 1.2f);
    EXPECT_TRUE(variant().notSaved);

    // Collapsed, the group's button resets its content.
    tuning().noiseLevelGroup->setCollapsed(true);
    QToolButton* reset = panel_->scrollArea()->resetButtonOf(tuning().noiseLevelGroup);
    ASSERT_NE(reset, nullptr);
    reset->click();
    ASSERT_EQ(undoCount(), before + 2);
    // The label is built from the outer group's title and the group's own title.
    EXPECT_EQ(lastUndoText(), "Undo Reset Profile Check and Tuning > Noise Level");
    EXPECT_EQ(variant().history.undoStack().back()->redoText,
              QStringLiteral("Redo Reset Profile Check and Tuning > Noise Level"));
    EXPECT_FLOAT_EQ(profile().filterDefaults[1], 1.0f);
    variant().undoRedo(true, -1);
    EXPECT_FLOAT_EQ(profile().filterDefaults[1], 1.2f);

    // A reset of the whole panel is labelled with the scroll area's title.
    panel_->onGroupResetStarted(nullptr);
    EXPECT_EQ(lastUndoText(), "Undo Reset Profile Tuning");
}

TEST_F(ProfileSidePanelTest, DeviceTextsAreCutToTheirLimits) {
    open();
    AdvancedLineEdit* name = names()->deviceNameEdit;
    // Two different halves show where the cut falls: the limit of 50 keeps all 30 of the first
    // letter and 20 of the second.
    const QString sixty = QString(30, QChar('a')) + QString(30, QChar('b'));
    name->clear();
    // Typed as real keys so that the field's own length limit takes part. Return then finishes the
    // edit, which stores the name.
    QTest::keyClicks(name, sixty);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(name->text(), sixty.left(50));
    EXPECT_EQ(QString::fromUtf8(profile().deviceText()), sixty.left(50));
    EXPECT_EQ(lastUndoText(), "Undo Change Device Name");

    // 50 two-byte characters: the profile keeps 25 whole ones.
    const QString umlauts(50, QChar(0x00E4));
    name->setText(umlauts);
    // setText() does not emit textEdited, so the signals of a user's edit are sent by hand.
    emit name->textEdited(umlauts);
    emit name->editingFinished();
    const QByteArray stored(profile().deviceText());
    EXPECT_EQ(stored.size(), 50);
    EXPECT_EQ(QString::fromUtf8(stored), QString(25, QChar(0x00E4)));

    AdvancedPlainTextEdit* mode = names()->deviceModeEdit;
    // The last character differs from the rest, so the comparison shows that exactly the 501st one
    // is dropped.
    const QString long501 = QString(500, QChar('x')) + QChar('y');
    mode->setPlainText(long501);
    // Starts the cursor at the far end from where it must finish. After the cut it stands behind
    // the last remaining character, at 500.
    mode->moveCursor(QTextCursor::Start);
    emit mode->textChangeFinished();
    EXPECT_EQ(mode->toPlainText(), long501.left(500));
    EXPECT_EQ(mode->textCursor().position(), 500);
    EXPECT_EQ(QString::fromUtf8(profile().description()), long501.left(500));
    EXPECT_EQ(lastUndoText(), "Undo Change Device Description");

    // A profile change refills both fields.
    variant().undoRedo(true, -1);
    EXPECT_EQ(mode->toPlainText(), QString::fromUtf8(profile().description()));
    EXPECT_NE(mode->toPlainText(), long501.left(500));
}

TEST_F(ProfileSidePanelTest, ModeFieldGrowsWithItsLinesUpToTheLimit) {
    open();
    AdvancedPlainTextEdit* mode = names()->deviceModeEdit;
    mode->setPlainText(QStringLiteral("ISO 800\nfine\nsharpness 0"));
    // Lets the text layout and the resulting resize finish before the heights are read.
    QApplication::processEvents();
    EXPECT_GE(mode->height(), 55);
    EXPECT_LT(mode->height(), 150);
    EXPECT_EQ(mode->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The mode field is the last item, so the panel ends exactly at its lower edge and grows along
    // with it.
    EXPECT_EQ(names()->height(), mode->y() + mode->height());
    EXPECT_GE(panel_->firstScrollGroup()->height(), names()->height());

    QStringList lines;
    for (int i = 0; i < 20; ++i) lines << QStringLiteral("line %1").arg(i);
    mode->setPlainText(lines.join('\n'));
    QApplication::processEvents();
    // Twenty lines need more than the limit, so the field stops at 150 pixels and only now gets a
    // scroll bar.
    EXPECT_EQ(mode->height(), 150);
    EXPECT_EQ(mode->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_TRUE(mode->verticalScrollBar()->isVisible());
}

TEST_F(ProfileSidePanelTest, HiddenGesturesOnTheCaption) {
    open();
    DoubleClickableLabel* caption = names()->deviceNameAndModeCaptionLabel;
    // Shift alone updates the name mode, and Ctrl or Alt added to it picks the special or the
    // plain file name. All three together, or no Shift at all, must do nothing, which a null call
    // stands for.
    const struct {
        Qt::KeyboardModifiers modifiers;
        const char* call;
    } cases[] = {
        {Qt::ShiftModifier, "updateProfileDevNameMode"},
        {Qt::ShiftModifier | Qt::ControlModifier, "saveProfileEXIFToFile special"},
        {Qt::ShiftModifier | Qt::AltModifier, "saveProfileEXIFToFile plain"},
        {Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, nullptr},
        {Qt::NoModifier, nullptr},
        {Qt::ControlModifier, nullptr},
    };
    for (const auto& c : cases) {
        page_->calls.clear();
        send(caption, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, c.modifiers);
        // The whole list is compared, so an extra call fails the case as well as a missing one.
        EXPECT_EQ(page_->calls, c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList())
            << int(c.modifiers);
    }
}

TEST_F(ProfileSidePanelTest, GenericAndBuiltProfilesShowTheirGroups) {
    open();
    QList<int> helpPages;
    // The hook is shared by the whole process and the replacement refers to a local list. It must
    // be put back before the test ends, or a later call would write into a list that is gone.
    const auto savedHook = uiHooks().openExampleDialog;
    uiHooks().openExampleDialog = [&](QWidget*, int page) { helpPages.append(page); };

    // Built profile: the quality display, Profile Check and Noise Level; no Generic Noise.
    EXPECT_TRUE(panel_->secondScrollGroup()->isContentVisible());
    EXPECT_TRUE(tuning().profileCheckGroup->isContentVisible());
    EXPECT_TRUE(tuning().noiseLevelGroup->isContentVisible());
    EXPECT_FALSE(tuning().genericNoiseGroup->isContentVisible());
    EXPECT_EQ(tuning().tuningGroup->helpIcon(), nullptr);
    panel_->onProfileTuningHelpRequested();

    // 0 means that the load succeeded.
    ASSERT_EQ(variant().loadGenericProfile(false, 0), 0);
    window_.updateControlsState();
    EXPECT_FALSE(panel_->secondScrollGroup()->isContentVisible());
    EXPECT_FALSE(tuning().profileCheckGroup->isContentVisible());
    EXPECT_FALSE(tuning().noiseLevelGroup->isContentVisible());
    EXPECT_TRUE(tuning().genericNoiseGroup->isContentVisible());
    EXPECT_TRUE(tuning().tuningGroup->isContentVisible());
    ASSERT_NE(tuning().tuningGroup->helpIcon(), nullptr);
    emit tuning().tuningGroup->helpRequested();
    // The request made with the built profile opened page 0 and the one with the generic profile
    // page 1, so the panel picks the page by the profile's kind.
    EXPECT_EQ(helpPages, QList<int>({0, 1}));
    EXPECT_FLOAT_EQ(tuning().genericNoiseSlider->floatValue(), profile().filterDefaults[0]);

    // No profile: the tuning group and the comment go, the name field is not ready.
    variant().newProfile();
    window_.updateControlsState();
    EXPECT_FALSE(tuning().tuningGroup->isContentVisible());
    EXPECT_FALSE(panel_->modeCommentLabel->isVisible());
    EXPECT_FALSE(panel_->profileSaveButton->isEnabled());
    EXPECT_FALSE(names()->deviceNameEdit->isEnabled());
    EXPECT_EQ(panel_->profileNameEdit->nameLabel()->text(), QStringLiteral("profile not ready"));
    uiHooks().openExampleDialog = savedHook;
}

TEST_F(ProfileSidePanelTest, EnteringBeginnerModeResetsTheMultipliersOnce) {
    open(kAdvancedMode);
    profile().filterDefaults[7] = 1.2f;  // the Y channel
    // NaN compares false with everything, so a check such as "differs from 1.0 by more than a
    // tolerance" would pass over it. The conversion has to replace it all the same.
    profile().filterDefaults[4] = std::numeric_limits<float>::quiet_NaN();
    // The profile was changed in place, so a hash computed earlier no longer fits its contents.
    profile().invalidateHash();
    const size_t before = undoCount();
    window_.setEditorMode(kBeginnerMode);
    ASSERT_EQ(undoCount(), before + 1);
    EXPECT_EQ(lastUndoText(), "Undo convert settings to beginner mode");
    // Entries 2 to 9 are the multipliers. Entry 0, the generic strength, and entry 1, the overall
    // level, are outside the loop because beginner mode has its own sliders for them.
    for (int i = 2; i <= 9; ++i) EXPECT_EQ(profile().filterDefaults[i], 1.0f) << i;
    EXPECT_EQ(window_.editorMode(), kBeginnerMode);
    variant().undoRedo(true, -1);
    EXPECT_FLOAT_EQ(profile().filterDefaults[7], 1.2f);

    // Everything at 1.0: no entry.
    window_.setEditorMode(kAdvancedMode);
    for (int i = 2; i <= 9; ++i) profile().filterDefaults[i] = 1.0f;
    // Counted after the return to advanced mode and the direct writes, so only the second
    // conversion could add an entry.
    const size_t now = undoCount();
    window_.setEditorMode(kBeginnerMode);
    EXPECT_EQ(undoCount(), now);

    // Works on a copy, which leaves the task's profile alone. The result is false when there was
    // nothing to convert.
    DeviceNoiseProfile p = profile();
    EXPECT_FALSE(ProfilePageSimpleSidePanel::normaliseForBeginnerMode(p));
    EXPECT_FALSE(p.hashValid());
}

TEST_F(ProfileSidePanelTest, LoadingAProfileWithMultipliersSwitchesToAdvancedMode) {
    open(kBeginnerMode);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mid.dnp"));
    {
        // The second variant lives only in this block: it writes the file and is gone before the
        // page loads it.
        ProfileVariant other;
        other.profile = profile();
        other.profile.filterDefaults[3] = 0.8f;  // the mid-frequency multiplier
        other.profile.invalidateHash();
        ASSERT_EQ(other.saveProfile(path), 0);
    }
    page_->loadProfile(path);
    // Entering beginner mode resets multipliers, but loading must not lose them. The window
    // therefore moves to advanced mode, and 0.8 is kept instead of becoming 1.0.
    EXPECT_EQ(window_.editorMode(), kAdvancedMode);
    EXPECT_FLOAT_EQ(profile().filterDefaults[3], 0.8f);  // the profile stays as loaded
}

TEST_F(ProfileSidePanelTest, QualityIsAWholePercentAndTheMatchNeverShows) {
    // Halves round up: 0.875 is 87.5 percent and gives 88, 0.125 is 12.5 and gives 13, where
    // rounding halves to even would give 12. Just below a half, 0.8749 gives 87.
    const struct {
        float value;
        int percent;
    } cases[] = {{0.875f, 88}, {0.8749f, 87}, {0.0f, 0}, {1.0f, 100}, {0.125f, 13}, {0.0049f, 0}};
    for (const auto& c : cases) EXPECT_EQ(ProfilePageSidePanel::wholePercent(c.value), c.percent) << c.value;

    open();
    EXPECT_EQ(panel_->qualityLabel()->percent(), ProfilePageSidePanel::wholePercent(profileQuality(profile())));
    EXPECT_EQ(panel_->qualityLabel()->text(), QString::number(panel_->qualityLabel()->percent()) + "%");
    EXPECT_FALSE(panel_->matchLabel()->isVisible());
    // Taking the task away and setting it again refills the panel, and the refill must not bring
    // the match figure into view.
    window_.setTask(nullptr);
    window_.setTask(task_.task.get());
    EXPECT_FALSE(panel_->matchLabel()->isVisible());
    EXPECT_FALSE(panel_->statsPanel()->simpleMatchCaptionLabel->isVisible());
}

TEST_F(ProfileSidePanelTest, ProfileCheckFollowsThePreviewMode) {
    open();
    SidePanelGroupBox* check = tuning().profileCheckGroup;
    // The mode is changed on the page, not through the panel. The highlight has to reach the check
    // itself, the group around it and the noise level group beside it.
    page_->setPreviewMode(4);
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(check->isHighlighted());
    EXPECT_TRUE(tuning().tuningGroup->isHighlighted());
    EXPECT_TRUE(tuning().noiseLevelGroup->isHighlighted());
    EXPECT_TRUE(check->toggleButton()->toolTip().endsWith(
        QStringLiteral("Click Finish to finalize the checking and tuning process.")));
    EXPECT_TRUE(page_->calls.isEmpty());  // the programmatic check does not call back

    // The user's toggle asks the page.
    check->setChecked(false);
    EXPECT_EQ(page_->calls, QStringList({"toggleProfileCheck"}));
    EXPECT_EQ(page_->previewMode(), kFinalResultPreview);
    EXPECT_FALSE(check->isHighlighted());
    EXPECT_TRUE(check->toggleButton()->toolTip().contains(QStringLiteral("Click Begin")));
}

TEST_F(ProfileSidePanelTest, HistoryButtonsAndMenus) {
    open();
    variant().clearHistory();
    // Sent by hand after the clearing so that the buttons read the empty history.
    emit task_.task->profileHistoryChanged(task_.task.get());
    EXPECT_FALSE(panel_->undoButton->isEnabled());
    EXPECT_FALSE(panel_->redoButton->isEnabled());
    tuning().noiseLevelSlider->setFloatValue(1.1f);
    tuning().noiseLevelSlider->setFloatValue(1.3f);
    EXPECT_TRUE(panel_->undoButton->isEnabled());
    ASSERT_EQ(panel_->undoMenu()->actions().size(), 2);
    // The newest entry comes first: the step from 1.1 to 1.3 reads +10 -> +30.
    EXPECT_EQ(panel_->undoMenu()->actions()[0]->text().toStdString(), "Undo Overall Noise Level: +10 -> +30");
    panel_->undoButton->click();
    EXPECT_EQ(page_->calls, QStringList({"undo"}));
    EXPECT_TRUE(panel_->redoButton->isEnabled());
    // One undo takes back only the second change, so the slider returns to the 1.1 of the first.
    EXPECT_EQ(tuning().noiseLevelSlider->preciseValue(), 10);

    page_->calls.clear();
    QAction* first = panel_->undoMenu()->actions()[0];
    first->trigger();
    // Each menu action carries the id of its history entry as data, and the page receives exactly
    // that id.
    EXPECT_EQ(page_->calls,
              QStringList({QStringLiteral("historySwitchTo %1").arg(first->data().toLongLong())}));
}

TEST_F(ProfileSidePanelTest, PanelPicture) {
    open();
    // Fixed texts keep the picture independent of what the fixture's profile says.
    names()->deviceNameEdit->setText(QStringLiteral("Test camera"));
    names()->deviceModeEdit->setPlainText(QStringLiteral("ISO 1600\nfine"));
    panel_->scrollArea()->expandAll();
    QApplication::processEvents();
    QImage image = test::grabImage(panel_);
    // The name field shows the fixture's name, which carries the folder: leave it out.
    const QRect name = QRect(panel_->profileNameEdit->mapTo(panel_, QPoint(0, 0)), panel_->profileNameEdit->size());
    // The rectangle is in logical pixels and the image in device pixels. With a ratio of 2, a
    // field starting at 40 begins in image row 80.
    const qreal ratio = image.devicePixelRatio();
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The rows are blackened
    // across the full width of the image, not just under the field.
    for (int y = int(name.top() * ratio); y < int((name.bottom() + 1) * ratio); ++y) {
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, 0xff000000);
    }
    EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("pages/profile_simple_side_panel")));
}

}  // namespace
}  // namespace brelka

#include "profile_page_side_panel_test.moc"
