// The filter-settings side panel base and the beginner panel on the test editor window with
// the fixture task, on a stand-in filter-settings page that offers the page's slots: the
// commit of control changes into the preset's history, group resets, stored tabs and group
// states, the speed results, the conversion to Beginner Mode and the preset rules.
#include "ui/pages/preview_page_simple_side_panel.h"

#include "app/benchmark_runner.h"
#include "app/zt_benchmark.h"
#include "host/tasks/preset_variant.h"
#include "host/tasks/zk_task.h"
#include "ui/common/hooks.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/editor/support/test_select_view.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/editor/viewer_frame.h"
#include "ui/pages/filter_settings_groups.h"
#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/controls/file_name_edit_with_popup.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/style/application_stylist.h"
#include "tools/uiauto/ui_automation.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;

using TestView = test::TestSelectView;

// The page's slots the panel reaches by name; each records its call, undo and redo step the
// preset as the filter-settings page does.
class StandInPreviewPage : public CommonEditorPage {
    Q_OBJECT

public:
    StandInPreviewPage() {
        simple = new PreviewPageSimpleSidePanel(this);
        setSidePanels(simple, nullptr);
    }
    ZoomView* createZoomView(bool isMain, int) override {
        return new TestView(viewerFrame, kPreviewPage, isMain, !isMain);
    }

    PreviewPageSimpleSidePanel* simple = nullptr;
    // Texts in call order, so a test can compare the whole list at once. The two loadPreset
    // overloads leave different texts: the one with a file name appends it after a space.
    QStringList calls;

public slots:
    void resetFilter() { calls << QStringLiteral("resetFilter"); }
    void loadPreset() { calls << QStringLiteral("loadPreset"); }
    void loadPreset(QString fileName) { calls << QStringLiteral("loadPreset ") + fileName; }
    void savePreset() { calls << QStringLiteral("savePreset"); }
    void saveAsDefaultPreset() { calls << QStringLiteral("saveAsDefaultPreset"); }
    void resetToProgramDefaultPreset() { calls << QStringLiteral("resetToProgramDefaultPreset"); }
    void changePresetOptions() { calls << QStringLiteral("changePresetOptions"); }
    void showPresetInfoEditDialog() { calls << QStringLiteral("showPresetInfoEditDialog"); }
    // Undo and redo leave nothing in calls, so a test may step the history without disturbing the
    // list it compares. The -1 stands where historySwitchTo passes the id of a history entry.
    void undo() { editorWindow()->task()->currentPreset().undoRedo(true, -1); }
    void redo() { editorWindow()->task()->currentPreset().undoRedo(false, -1); }
    // Qt matches a slot reached by name on the text of its normalized signature, so spelling the
    // parameter as plain Int would give the slot a different signature.
    void historySwitchTo(brelka::Int id) {
        calls << QStringLiteral("historySwitchTo %1").arg(id);
        editorWindow()->task()->currentPreset().undoRedo(true, id);
    }
};

// The page, the panel and the task of one test, wired as in the editor. Tests change controls
// through panel_ or settings through preset() and then check the other side; undo and redo go
// through page_.
class SimpleSidePanelTest : public ::testing::Test {
protected:
    void SetUp() override { attach(); }
    // The mode is set before the page exists, so the page is attached in the mode the test starts
    // from. ASSERT_TRUE needs a void function; when it fails inside SetUp, GoogleTest does not run
    // the test body, so panel_ is not used while null.
    void attach(int editorMode = kBeginnerMode) {
        task_ = EditorEnvironment::makeTask();
        window_.setEditorMode(editorMode);
        page_ = new StandInPreviewPage;
        window_.setCentralWidget(page_);
        window_.setPage(page_, kPreviewPage);
        ASSERT_TRUE(page_->attachToEditor(&window_, kPreviewPage));
        window_.setTask(task_.task.get());
        // Connected after setTask, so nothing emitted while the task is handed over is counted.
        // With page_ as the context object the connection ends when the page is destroyed.
        QObject::connect(task_.task.get(), &ZkTask::presetChanged, page_, [this] { ++presetChanges_; });
        window_.resize(1000, 760);
        window_.show();
        panel_ = page_->simple;
    }
    PresetVariant& preset() { return task_.task->currentPreset(); }
    size_t undoCount() { return preset().history.undoStack().size(); }
    // The newest entry is at the back of the undo stack. An empty stack gives an empty string, so
    // a text comparison fails instead of reading past the end.
    QString lastUndoText() {
        const auto& stack = preset().history.undoStack();
        return stack.empty() ? QString() : stack.back()->undoText;
    }
    // The index follows the tab order: 0 temporal, 1 spatial, 2 general. It is not checked here.
    SidePanelScrollArea* page(int tab) { return panel_->settingsPages()[tab]; }
    // A drag: the slider held down through the values, then released.
    static void drag(PreciseSlider* slider, std::initializer_list<int> values) {
        // The down state is what joins the values into a single history entry; the release ends
        // the drag. Setting it directly keeps the test independent of mouse positions and slider
        // geometry.
        slider->setSliderDown(true);
        for (int value : values) slider->setPreciseValue(value);
        slider->setSliderDown(false);
    }

    // Members are destroyed in reverse order, so the environment, built first, outlives the task
    // and the window that were made under it.
    EditorEnvironment env_;
    test::QtWarningScope warnings_;
    TestEditorWindow window_;
    test::EditorTask task_;
    StandInPreviewPage* page_ = nullptr;
    PreviewPageSimpleSidePanel* panel_ = nullptr;
    // Only ever counts up; tests note it first and compare the difference.
    int presetChanges_ = 0;
};

// Looks at the panel as attach() leaves it, with no control touched, so the values at the end are
// those the panel took from the fixture's task.
TEST_F(SimpleSidePanelTest, FormOutlineAndPages) {
    PreviewPageSimpleSidePanel& p = *panel_;
    EXPECT_EQ(p.width(), 290);
    EXPECT_EQ(p.minimumWidth(), 290);
    EXPECT_EQ(p.maximumWidth(), 290);
    EXPECT_EQ(p.filterSettingsGroupBox->title(), QStringLiteral("Filter Settings"));
    EXPECT_TRUE(p.filterSettingsGroupBox->font().bold());
    EXPECT_EQ(p.presetNameWidget->height(), 48);
    struct Button {
        QToolButton* button;
        const char* name;
        QSize size;
        const char* tip;
    };
    // Undo and redo are wider than the other buttons, 37 pixels against 23; each of the two must
    // also carry the panel's own history menu, which is checked after the loop.
    const Button buttons[] = {
        {p.presetOpenButton, "presetOpenButton", {23, 23}, "Load filter settings from a preset..."},
        {p.presetSaveButton, "presetSaveButton", {23, 23}, "Save current filter settings as a preset..."},
        {p.undoButton, "undoButton", {37, 23}, "Undo last change to filter settings"},
        {p.redoButton, "redoButton", {37, 23}, "Redo last change to filter settings"},
        {p.resetButton, "resetButton", {23, 23}, "Reset all filter settings"},
        {p.presetInfoButton, "presetInfoButton", {23, 23}, "Description of current filter preset"},
    };
    for (const Button& b : buttons) {
        EXPECT_EQ(b.button->objectName(), QLatin1String(b.name));
        EXPECT_EQ(b.button->size(), b.size) << b.name;
        EXPECT_EQ(b.button->toolTip(), QLatin1String(b.tip));
        EXPECT_FALSE(b.button->icon().isNull()) << b.name;
    }
    EXPECT_EQ(p.undoButton->actionsMenu(), p.undoMenu());
    EXPECT_EQ(p.redoButton->actionsMenu(), p.redoMenu());
    ASSERT_EQ(p.filterSettingsTabs->count(), 3);
    EXPECT_EQ(p.filterSettingsTabs->tabText(0), QStringLiteral("Temporal"));
    EXPECT_EQ(p.filterSettingsTabs->tabText(1), QStringLiteral("Spatial"));
    EXPECT_EQ(p.filterSettingsTabs->tabText(2), QStringLiteral("General"));
    EXPECT_EQ(p.performanceScrollPanel->objectName(), QStringLiteral("performanceScrollPanel"));
    EXPECT_EQ(page(0)->windowTitle(), QStringLiteral("Temporal settings"));
    EXPECT_EQ(page(1)->windowTitle(), QStringLiteral("Spatial settings"));
    EXPECT_EQ(page(2)->windowTitle(), QStringLiteral("General settings"));
    // The controls, their names and tips.
    EXPECT_EQ(SidePanelScrollArea::settingName(p.radiusSlider), QStringLiteral("Radius"));
    EXPECT_EQ(SidePanelScrollArea::settingName(p.luminanceAmountSlider), QStringLiteral("Luminance Reduction Amount"));
    EXPECT_EQ(SidePanelScrollArea::settingName(p.overallNoiseLevelSlider), QStringLiteral("Overall Noise Level"));
    // These names are more than labels: the commit of a change puts them into the undo text, as in
    // "Undo Fine details Sharpening Amount: ...".
    EXPECT_EQ(SidePanelScrollArea::settingName(p.fineSharpeningSlider), QStringLiteral("Fine details Sharpening Amount"));
    EXPECT_EQ(p.mediumSharpeningSlider->toolTip(),
              QStringLiteral("Adjust amount of sharpening applied to medium-sized details\n- high values -> more "
                             "sharpening\n- low values  -> less sharpening"));
    EXPECT_EQ(p.flickerGroup->title(), QStringLiteral("Flicker"));
    EXPECT_EQ(p.measureButton->text(), QStringLiteral("Check Speed"));
    EXPECT_EQ(p.optimizeButton->text(), QStringLiteral("Preferences..."));
    EXPECT_EQ(p.speedResultLabel->size(), QSize(277, 20));
    EXPECT_EQ(p.speedSettingsLabel->size(), QSize(277, 280));
    // The presets' file type and the name of the factory settings.
    EXPECT_EQ(p.presetEdit()->nameLabel()->text(), QStringLiteral("default"));
    // The controls show the task's settings.
    EXPECT_EQ(p.radiusSlider->value(), preset().current.temporalRadius);
    // The setting is a fraction while the slider works in percent; floatValue() gives the slider's
    // position as the fraction, so 40 on the slider compares equal to 0.4 in the preset.
    EXPECT_FLOAT_EQ(p.luminanceAmountSlider->floatValue(), preset().current.channelReduction[0]);
    EXPECT_EQ(p.sharpeningGroup->isChecked(), preset().current.sharpeningOn != 0);
}

// The settings must follow every step of a drag at once, while the history gets one entry from the
// value before the drag to the value at its end.
TEST_F(SimpleSidePanelTest, SliderDragMakesOneUndoEntry) {
    const float before = preset().current.bandSharpening[0];
    const size_t entries = undoCount();
    const int changesBefore = presetChanges_;
    drag(panel_->fineSharpeningSlider, {20, 35, 60, 85, 120});
    EXPECT_FLOAT_EQ(preset().current.bandSharpening[0], 1.2f);
    // Five values give at least five changes. The bound is open upward, so a further signal on
    // release does not fail the test.
    EXPECT_GE(presetChanges_ - changesBefore, 5) << "every step of the drag is committed";
    // Fatal, because the text checks below read the top entry and would otherwise judge an older
    // one.
    ASSERT_EQ(undoCount(), entries + 1);
    // Only the start and the end of the text are compared; the old value between them depends on
    // the fixture's settings. The end names the last value, 120, and none of the steps between.
    EXPECT_TRUE(lastUndoText().startsWith(QStringLiteral("Undo Fine details Sharpening Amount: ")))
        << lastUndoText().toStdString();
    EXPECT_TRUE(lastUndoText().endsWith(QStringLiteral(" -> 120%"))) << lastUndoText().toStdString();
    // A drag still pending here would let the next change run into the same entry.
    EXPECT_FALSE(panel_->dragPending());
    page_->undo();
    // One undo has to skip the intermediate 20, 35, 60 and 85 and return to the value before the
    // slider was pressed, in the preset and on the slider alike.
    EXPECT_FLOAT_EQ(preset().current.bandSharpening[0], before);
    EXPECT_FLOAT_EQ(panel_->fineSharpeningSlider->floatValue(), before);

    // A change without a drag is one entry of its own.
    panel_->luminanceAmountSlider->setPreciseValue(55);
    EXPECT_FLOAT_EQ(preset().current.channelReduction[0], 0.55f);
    // The undo took the drag's entry off the stack, so the count is again one above the start:
    // from 0 it went to 1 with the drag, to 0 with the undo and to 1 with this change.
    EXPECT_EQ(undoCount(), entries + 1);
}

// Each case flips one group's check box and follows it into its byte in the settings and into the
// undo text.
TEST_F(SimpleSidePanelTest, SwitchesMakeOneEntryEach) {
    struct Case {
        const char* name;
        // Accessors instead of pointers, because the panel and the preset belong to the running
        // test and are passed in for each case.
        std::function<QCheckBox*(PreviewPageSimpleSidePanel&)> box;
        std::function<uint8_t(const UserFilterParameters&)> field;
        const char* title;
    };
    const Case cases[] = {
        {"spatial", [](auto& p) { return p.spatialFilterGroup->checkBox(); },
         [](const UserFilterParameters& s) { return s.spatialFilterOn; }, "Spatial Filter"},
        {"temporal", [](auto& p) { return p.temporalFilterGroup->checkBox(); },
         [](const UserFilterParameters& s) { return s.temporalFilterOn; }, "Temporal Filter"},
        {"sharpening", [](auto& p) { return p.sharpeningGroup->checkBox(); },
         [](const UserFilterParameters& s) { return s.sharpeningOn; }, "Sharpening"},
        {"dust", [](auto& p) { return p.dustAndScratchesGroup->checkBox(); },
         [](const UserFilterParameters& s) { return s.dustFilterOn; }, "Dust and Scratches"},
    };
    for (const Case& c : cases) {
        QCheckBox* box = c.box(*panel_);
        ASSERT_NE(box, nullptr) << c.name;
        // The test flips whatever state the fixture has, so it does not depend on the defaults.
        // For a checked box, was is true, the byte must become 0 and the text ends in "Enabled ->
        // Disabled".
        const bool was = box->isChecked();
        // Taken anew in each round, because the boxes are not switched back and the entries of
        // earlier cases stay on the stack.
        const size_t entries = undoCount();
        // QCheckBox reports a toggle only when the state really changes, so the opposite of the
        // current state is needed to have anything committed.
        box->setChecked(!was);
        EXPECT_EQ(c.field(preset().current) != 0, !was) << c.name;
        // Without the stop, a switch that makes no entry would have its text compared with the
        // entry of the case before.
        ASSERT_EQ(undoCount(), entries + 1) << c.name;
        EXPECT_EQ(lastUndoText(), QStringLiteral("Undo ") + QLatin1String(c.title) +
                                      (was ? QStringLiteral(": Enabled -> Disabled")
                                           : QStringLiteral(": Disabled -> Enabled")))
            << c.name;
    }
}

// A reset changes several settings at once but must undo as one step, named after the group and
// not after a control.
TEST_F(SimpleSidePanelTest, GroupResetMakesOneEntryTitledByItsPath) {
    panel_->sharpeningGroup->checkBox()->setChecked(true);
    panel_->fineSharpeningSlider->setPreciseValue(200);
    panel_->mediumSharpeningSlider->setPreciseValue(150);
    // Taken after the switch and the two sliders have made their changes, so only the reset is
    // counted.
    const size_t entries = undoCount();
    // The spatial page holds the sharpening group; the button is asked for by group, and the null
    // check guards the click.
    QToolButton* reset = page(1)->resetButtonOf(panel_->sharpeningGroup);
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_EQ(undoCount(), entries + 1);
    EXPECT_EQ(lastUndoText(), QStringLiteral("Undo Reset Sharpening"));
    // Read from the panel and not written as numbers, so the check follows the defaults in force.
    const UserFilterParameters& d = PreviewPageSidePanel::currentDefaults();
    EXPECT_FLOAT_EQ(preset().current.bandSharpening[0], d.bandSharpening[0]);
    EXPECT_FLOAT_EQ(preset().current.bandSharpening[1], d.bandSharpening[1]);
    page_->undo();
    // A single undo must bring back both sliders, 200 as 2.0 and 150 as 1.5. An entry that kept
    // only one of them would fail on the other.
    EXPECT_FLOAT_EQ(preset().current.bandSharpening[0], 2.0f);
    EXPECT_FLOAT_EQ(preset().current.bandSharpening[1], 1.5f);

    // Paths: nested titles joined by " > "; without a group the page's title.
    panel_->filterSettingsTabs->setCurrentIndex(PreviewPageSidePanel::kSpatialTab);
    // With no group to name, the answer comes from the page in front, which is why the spatial tab
    // is selected first.
    EXPECT_EQ(panel_->groupPath(nullptr), QStringLiteral("Spatial settings"));
    // A group directly on the page gives its title alone; the page's title is not put in front of
    // it.
    EXPECT_EQ(panel_->groupPath(panel_->noiseLevelGroup), QStringLiteral("Noise Level"));
    // A temporary group inside Sharpening provides the second level that the path needs.
    auto* inner = new CollapsibleGroupBox(panel_->sharpeningGroup, 0);
    inner->setTitle(QStringLiteral("High"));
    EXPECT_EQ(panel_->groupPath(inner), QStringLiteral("Sharpening > High"));
    // Deleting a child widget takes it off its parent's list in Qt, so the parent does not delete
    // it again later.
    delete inner;
}

// The open tab and the collapsed groups are kept in the settings record, but storing them must
// neither make an undo entry nor raise presetChanged. The second half goes the other way, from
// record to panel.
TEST_F(SimpleSidePanelTest, TabsAndCollapsedGroupsAreStoredQuietly) {
    const int changesBefore = presetChanges_;
    const size_t entries = undoCount();
    panel_->filterSettingsTabs->setCurrentIndex(PreviewPageSidePanel::kGeneralTab);
    EXPECT_EQ(preset().current.currentPanelTab, 2);
    const bool collapsed = panel_->sharpeningGroup->isCollapsed();
    panel_->sharpeningGroup->setCollapsed(!collapsed);
    // The byte is 1 for a collapsed group and 0 for an open one. A group that was open has just
    // been collapsed, so collapsed is false and 1 is expected.
    EXPECT_EQ(groupStateByte(preset().current, FilterGroup::Sharpening), collapsed ? 0 : 1);
    EXPECT_EQ(undoCount(), entries);
    EXPECT_EQ(presetChanges_, changesBefore);
    // A preset's tab and group state are shown when it arrives.
    UserFilterParameters other = preset().current;
    // Both values differ from what the panel shows now: tab 2 becomes 1 and the group returns to
    // its first state, so the panel has to act on each.
    other.currentPanelTab = 1;
    groupStateByte(other, FilterGroup::Sharpening) = collapsed ? 1 : 0;
    preset().setCurrent(other, false);
    EXPECT_EQ(panel_->filterSettingsTabs->currentIndex(), 1);
    EXPECT_EQ(panel_->sharpeningGroup->isCollapsed(), collapsed);
    // Only 0 to 2 are tabs. A number outside them opens the first tab; it is not cut down to the
    // last one.
    other.currentPanelTab = 7;
    preset().setCurrent(other, false);
    EXPECT_EQ(panel_->filterSettingsTabs->currentIndex(), 0);
}

// The controls of the preset row and the context items act through the page's slots, so the record
// in calls shows both that each is connected and in which order they ran.
TEST_F(SimpleSidePanelTest, PresetRowAndContextItemsReachThePage) {
    panel_->presetOpenButton->click();
    panel_->presetSaveButton->click();
    panel_->resetButton->click();
    panel_->presetInfoButton->click();
    panel_->saveAsDefaultAction()->trigger();
    panel_->resetDefaultAction()->trigger();
    panel_->presetOptionsAction()->trigger();
    // Emitted directly in place of a choice in the popup; it must reach the overload that takes a
    // file name.
    emit panel_->presetEdit()->fileSelected(QStringLiteral("/p/a.kfp"));
    EXPECT_EQ(page_->calls, QStringList({"loadPreset", "savePreset", "resetFilter", "showPresetInfoEditDialog",
                                         "saveAsDefaultPreset", "resetToProgramDefaultPreset", "changePresetOptions",
                                         "loadPreset /p/a.kfp"}));
    // The history menus: one entry per change, triggering one jumps there through the page.
    EXPECT_FALSE(panel_->undoButton->isEnabled());
    // Two values set without a drag make two entries, 0.4 to 0.1 and 0.1 to 0.2, which the menu
    // then lists as two actions.
    panel_->luminanceAmountSlider->setPreciseValue(10);
    panel_->luminanceAmountSlider->setPreciseValue(20);
    EXPECT_TRUE(panel_->undoButton->isEnabled());
    EXPECT_FALSE(panel_->redoButton->isEnabled());
    ASSERT_EQ(panel_->undoMenu()->actions().size(), 2);
    // The menu lists the newest change first, so its last action is the oldest one. Jumping there
    // undoes both changes and lands on the fixture's 0.4, not on the 0.1 between them.
    panel_->undoMenu()->actions().last()->trigger();
    // Eight calls from the buttons and items above plus this one. The id itself is not checked,
    // only that the jump went through the page.
    ASSERT_EQ(page_->calls.size(), 9);
    EXPECT_TRUE(page_->calls.last().startsWith(QStringLiteral("historySwitchTo ")));
    EXPECT_FLOAT_EQ(preset().current.channelReduction[0], 0.4f);
    EXPECT_TRUE(panel_->redoButton->isEnabled());
    // The context items' enabling: the unchanged default preset cannot be saved as default.
    page_->redo();
    // The jump undid two changes, so two redo steps are needed to stand at 0.2 again, away from
    // the reference settings.
    page_->redo();
    // Called directly in place of opening a context menu; it brings the enabled states of the
    // items up to date.
    panel_->onScrollAreaBeforeShowingContextMenu();
    EXPECT_TRUE(panel_->saveAsDefaultAction()->isEnabled());
    // Changed settings enable saving as the default but leave this item disabled.
    EXPECT_FALSE(panel_->resetDefaultAction()->isEnabled());
    // The reference is what the current settings are measured against, so copying it back makes
    // the preset count as unchanged.
    preset().setCurrent(preset().reference, false);
    panel_->onScrollAreaBeforeShowingContextMenu();
    EXPECT_FALSE(panel_->saveAsDefaultAction()->isEnabled());
    // The changed mark follows the settings.
    panel_->luminanceAmountSlider->setPreciseValue(30);
    EXPECT_EQ(panel_->presetEdit()->nameLabel()->text(), QStringLiteral("default *"));
}

// The spatial tab of a panel on its own, at the defaults, against its reviewed picture.
TEST(SimpleSidePanelPictureTest, SpatialTabAtDefaults) {
    // The environment comes first, since the stylist and the panel are made under it and must be
    // gone before it is.
    EditorEnvironment env;
    ApplicationStylist stylist(nullptr);
    PreviewPageSimpleSidePanel panel(nullptr);
    // A panel without a page gets no preset, so the name in its top row has to be set by hand for
    // the picture.
    panel.presetEdit()->setFile(QStringLiteral("default"), false, false);
    panel.filterSettingsTabs->setCurrentIndex(PreviewPageSidePanel::kSpatialTab);
    // 290 is the panel's fixed width; the height decides how much of the tab is in the picture, so
    // changing it needs a new reference image.
    panel.resize(290, 560);
    panel.show();
    EXPECT_TRUE(test::matchesGolden(test::grabImage(&panel), QStringLiteral("pages/preview_simple_side_panel_spatial")));
}

// The ring has 64 places and is written round and round. A search must give the newest result of a
// key even when the write position has just returned to 0.
TEST(SpeedResultRingTest, AnswersTheNewestResultOfEachConfiguration) {
    SpeedResultRing ring;
    QString text;
    EXPECT_FALSE(ring.find(1, &text));
    // Seventy results over four configurations; key k gets "k:i" for the i-th result.
    const auto storeRound = [&ring](int from, int to) {
        for (int i = from; i < to; ++i) ring.store(uint64_t(i % 4), QStringLiteral("%1:%2").arg(i % 4).arg(i));
    };
    storeRound(0, 64);
    // After exactly 64 results the position is 0, as in an empty ring; only the filled count of 64
    // tells the two apart.
    EXPECT_EQ(ring.nextPosition(), 0);
    EXPECT_EQ(ring.filled(), 64);
    for (int key = 0; key < 4; ++key) {
        ASSERT_TRUE(ring.find(uint64_t(key), &text)) << "after exactly 64 results, key " << key;
        // Of the results 0 to 63 the last four are 60 to 63, one for each key, so key 2 must
        // answer "2:62".
        EXPECT_EQ(text, QStringLiteral("%1:%2").arg(key).arg(60 + key));
    }
    storeRound(64, 70);
    for (int key = 0; key < 4; ++key) {
        ASSERT_TRUE(ring.find(uint64_t(key), &text));
        // The results 64 to 69 belong to keys 0, 1, 2, 3, 0, 1. The newest are therefore 68 and 69
        // for keys 0 and 1, but 66 and 67 for keys 2 and 3.
        const int newest = key < 2 ? 68 + key : 64 + key;
        EXPECT_EQ(text, QStringLiteral("%1:%2").arg(key).arg(newest));
    }
    // 128 is twice 64, so the position is at 0 a second time and the newest result, 127 for key 3,
    // sits in the last place. The search has to step back across the start of the ring to find it.
    storeRound(70, 128);
    EXPECT_EQ(ring.nextPosition(), 0);
    ASSERT_TRUE(ring.find(3, &text)) << "after exactly 128 results";
    EXPECT_EQ(text, QStringLiteral("3:127"));
    // A configuration measured only long ago has been overwritten.
    ring.store(9, QStringLiteral("nine"));
    // The result of key 9 went to place 0. The next 63 fill places 1 to 63 and the 64th returns to
    // place 0, so 64 is the smallest number that overwrites it.
    storeRound(129, 129 + 64);
    EXPECT_FALSE(ring.find(9, &text));
}

// Runs a real measurement and then checks which text the label shows as the configuration changes,
// because results are stored per configuration.
TEST_F(SimpleSidePanelTest, CheckSpeedMeasuresAndKeepsTheResult) {
    ASSERT_TRUE(panel_->measureButton->isEnabled());
    EXPECT_TRUE(panel_->speedSettingsLabel->toPlainText().contains(QStringLiteral("Temporal Filter")));
    EXPECT_TRUE(panel_->speedResultLabel->text().isEmpty());
    panel_->measureButton->click();
    EXPECT_TRUE(panel_->measureTimer().isActive());
    EXPECT_FALSE(panel_->measureButton->isEnabled());
    // The end of the run and the panel's taking over of the result are separate events, hence two
    // waits. The button is enabled only by the second.
    ASSERT_TRUE(uiauto::waitFor([&] { return !panel_->benchmarkRunner()->isRunning(); }, 120000));
    ASSERT_TRUE(uiauto::waitFor([&] { return panel_->measureButton->isEnabled(); }, 30000));
    EXPECT_FALSE(panel_->measureTimer().isActive());
    const QString result = panel_->speedResultLabel->text();
    EXPECT_TRUE(result.contains(QStringLiteral("frames/sec"))) << result.toStdString();
    EXPECT_EQ(panel_->speedResults().filled(), 1);
    // Another configuration shows nothing; back again, the stored result shows.
    panel_->radiusSlider->setValue(4);
    // The label must not keep the speed of settings that are no longer set; nothing is stored for
    // radius 4, so it is empty.
    EXPECT_TRUE(panel_->speedResultLabel->text().isEmpty());
    page_->undo();
    // Undo restores the measured configuration, and the text comes from the ring without another
    // run.
    EXPECT_EQ(panel_->speedResultLabel->text(), result);
    // A GPU error is shown and not stored.
    panel_->onBenchmarkMeasured(true);
    EXPECT_EQ(panel_->speedResultLabel->text(), QStringLiteral("GPU error occurred"));
    // Still the one good result: an error stored here would replace it for this configuration.
    EXPECT_EQ(panel_->speedResults().filled(), 1);
    // Clears the error from the label; the stored result of the current configuration shows again.
    panel_->resetBenchmark();
    EXPECT_EQ(panel_->speedResultLabel->text(), result);
}

TEST_F(SimpleSidePanelTest, PreferencesOpenOnThePerformancePage) {
    QList<int> modes;
    // A copy of the hooks in use with one of them replaced, so the other dialogs keep their
    // behaviour.
    UiHooks hooks = uiHooks();
    hooks.runPreferencesDialog = [&](QWidget*, int mode) {
        modes.append(mode);
        return false;
    };
    // Declared after modes, which the hook writes through a reference, so the scope ends while the
    // list still exists.
    ScopedUiHooks scoped(hooks);
    panel_->optimizeButton->click();
    // Comparing the whole list also shows that one click opens the dialog once.
    EXPECT_EQ(modes, QList<int>({4}));
}

// The same fixture starting in Advanced Mode, so that the tests can watch the change to Beginner
// Mode.
class BeginnerModeTest : public SimpleSidePanelTest {
protected:
    // Replaces the base SetUp without calling it; calling it too would build a second task and
    // page.
    void SetUp() override { attach(kAdvancedMode); }
};

// Follows the conversion through its whole course: the switch of mode converts the settings, undo
// brings back the settings and with them the mode, and settings that need no conversion leave the
// history alone.
TEST_F(BeginnerModeTest, EnteringConvertsAdvancedSettingsWithOneEntry) {
    UserFilterParameters advanced = preset().current;
    advanced.temporalNoiseLevel = 1.75f;
    // Any threshold above zero counts as flicker reduction being on, so this 3.0 must not be
    // converted to off.
    advanced.localFlickerThreshold = 3.0f;
    preset().setCurrent(advanced, false);
    const size_t entries = undoCount();
    window_.setEditorMode(kBeginnerMode);
    ASSERT_EQ(undoCount(), entries + 1);
    EXPECT_EQ(lastUndoText(), QStringLiteral("Undo convert settings to Beginner Mode"));
    EXPECT_FLOAT_EQ(preset().current.temporalNoiseLevel, PreviewPageSidePanel::currentDefaults().temporalNoiseLevel);
    // Flicker was on, so both thresholds take the pair that the beginner switch writes, 15 and 25,
    // in place of the 3.0.
    EXPECT_FLOAT_EQ(preset().current.localFlickerThreshold, 15.0f);
    EXPECT_FLOAT_EQ(preset().current.frameFlickerThreshold, 25.0f);
    EXPECT_EQ(page_->previewMode(), kFinalResultPreview);
    // Undo restores a noise level that the beginner panel cannot show, so the editor must leave
    // Beginner Mode by itself.
    page_->undo();
    EXPECT_FLOAT_EQ(preset().current.temporalNoiseLevel, 1.75f);
    EXPECT_EQ(window_.editorMode(), kAdvancedMode)
        << "settings that need the advanced panel bring the editor back to it";

    // Settings that match the defaults in every advanced-only field make no entry.
    window_.setEditorMode(kAdvancedMode);
    preset().setCurrent(PreviewPageSidePanel::currentDefaults(), false);
    // Counted after setCurrent and before the switch, so only an entry made by entering the mode
    // could change it.
    const size_t plain = undoCount();
    window_.setEditorMode(kBeginnerMode);
    EXPECT_EQ(undoCount(), plain);
    EXPECT_EQ(window_.editorMode(), kBeginnerMode);
}

// Calls the conversion directly on copies of the defaults, one changed field at a time, to show
// which fields make it act and which it must leave alone.
TEST_F(BeginnerModeTest, ConversionCoversTheAdvancedOnlyFields) {
    struct Case {
        const char* name;
        std::function<void(UserFilterParameters&)> change;
        bool converted;
    };
    // The flags separate the two groups of fields. Flicker needs a closer look: the pair 15 and 25
    // is what the beginner switch writes and passes unconverted, while a frame threshold of 5 with
    // the local one at its default is converted.
    const Case cases[] = {
        {"temporal quality", [](auto& s) { s.temporalQualityMode = 1; }, true},
        {"temporal amount", [](auto& s) { s.temporalAmount = 0.5f; }, true},
        {"adapt", [](auto& s) { s.adaptToChangingNoise = 1; }, true},
        {"dust mode", [](auto& s) { s.dustMode = 1; }, true},
        {"dust amount", [](auto& s) { s.dustAmount = 0.3f; }, true},
        {"repeat rate", [](auto& s) { s.repeatRate = 0.5f; }, true},
        {"repeat rate mode", [](auto& s) { s.repeatRateMode = 2; }, true},
        {"jitter", [](auto& s) { s.jitterThreshold = 2.0f; }, true},
        {"extended jitter", [](auto& s) { s.extendedJitter = 1; }, true},
        {"mix", [](auto& s) { s.mixWithOriginalOn = 1; }, true},
        {"mix amount", [](auto& s) { s.channelMixAmount[2] = 0.5f; }, true},
        {"spatial quality", [](auto& s) { s.spatialQualityMode = 1; }, true},
        {"Cr amount", [](auto& s) { s.channelReduction[1] = 0.1f; }, true},
        {"band level", [](auto& s) { s.bandNoiseLevel[4] = 2.0f; }, true},
        {"artifacts", [](auto& s) { s.artifactRemovalOn = 0; }, true},
        {"edge smoothing", [](auto& s) { s.edgeSmoothing[1] = 0.9f; }, true},
        {"over-sharpening", [](auto& s) { s.preventOverSharpening = 0; }, true},
        {"range", [](auto& s) { s.sharpeningRange[0] = 2; }, true},
        {"frame flicker", [](auto& s) { s.frameFlickerThreshold = 5.0f; }, true},
        // The beginner fields, the tab, the group states and the description stay.
        {"radius", [](auto& s) { s.temporalRadius = 4; }, false},
        {"fine sharpening", [](auto& s) { s.bandSharpening[0] = 2.0f; }, false},
        {"luminance", [](auto& s) { s.channelReduction[0] = 0.9f; }, false},
        {"flicker on", [](auto& s) { s.localFlickerThreshold = 15.0f; s.frameFlickerThreshold = 25.0f; }, false},
        {"tab", [](auto& s) { s.currentPanelTab = 2; }, false},
        {"groups", [](auto& s) { s.groupCollapsed[3] = 1; }, false},
        {"description", [](auto& s) { s.description[0] = 'x'; }, false},
    };
    for (const Case& c : cases) {
        // Every case starts from the defaults again, so one change cannot cause the conversion of
        // the next.
        UserFilterParameters s = PreviewPageSidePanel::currentDefaults();
        c.change(s);
        const UserFilterParameters before = s;
        // The conversion edits its argument in place and returns whether it had to change
        // anything.
        EXPECT_EQ(PreviewPageSimpleSidePanel::convertToBeginnerMode(s), c.converted) << c.name;
        if (!c.converted) {
            // Comparing the whole record also catches a change to a field that no case names.
            EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << c.name;
        }
    }
    // A clip whose settings need the advanced panel opens in it.
    int mode = kBeginnerMode;
    UserFilterParameters advanced = preset().current;
    advanced.repeatRate = 0.25f;
    preset().setCurrent(advanced, false);
    // The mode goes in by reference, and the panel may replace the proposed one before the editor
    // opens.
    panel_->onBeforeDefaultEditorModeSet(mode);
    EXPECT_EQ(mode, kAdvancedMode);
    preset().setCurrent(PreviewPageSidePanel::currentDefaults(), false);
    // Set again because the first call changed it; otherwise the check below would not start from
    // a proposal of Beginner Mode.
    mode = kBeginnerMode;
    panel_->onBeforeDefaultEditorModeSet(mode);
    EXPECT_EQ(mode, kBeginnerMode);
}

// Loading goes the opposite way from entering the mode by hand: the editor changes its mode and
// the loaded settings are left as they are.
TEST_F(SimpleSidePanelTest, LoadingAnAdvancedPresetSwitchesToAdvancedMode) {
    QTemporaryDir folder;
    UserFilterParameters advanced = PreviewPageSidePanel::currentDefaults();
    // One advanced-only field is enough to require the advanced panel.
    advanced.preventOverSharpening = 0;
    // A separate preset writes the file, so the task's own preset meets these settings only by
    // loading them.
    PresetVariant writer;
    writer.setCurrent(advanced, true);
    const QString path = folder.filePath(QStringLiteral("Advanced.kfp"));
    ASSERT_EQ(writer.savePreset(path), 0);
    // The fixture starts in Beginner Mode; if it did not, the check after loading would prove
    // nothing.
    ASSERT_EQ(window_.editorMode(), kBeginnerMode);
    ASSERT_EQ(preset().loadPreset(path), 0);
    EXPECT_EQ(window_.editorMode(), kAdvancedMode);
    EXPECT_EQ(preset().current.preventOverSharpening, 0) << "the preset stays as loaded";
    // The row shows the file's name without folder and extension, and without a star, since
    // nothing has changed since loading.
    EXPECT_EQ(panel_->presetEdit()->nameLabel()->text(), QStringLiteral("Advanced"));
}

// One check box stands for two thresholds: on writes 15 and 25, off writes zero to both.
TEST_F(SimpleSidePanelTest, FlickerSwitchWritesBothThresholds) {
    QCheckBox* flicker = panel_->flickerGroup->checkBox();
    ASSERT_NE(flicker, nullptr);
    ASSERT_FALSE(flicker->isChecked());
    flicker->setChecked(true);
    EXPECT_FLOAT_EQ(preset().current.localFlickerThreshold, 15.0f);
    EXPECT_FLOAT_EQ(preset().current.frameFlickerThreshold, 25.0f);
    UserFilterParameters loaded = preset().current;
    // Only the frame threshold is set here; one of the two above zero is enough to show the box as
    // checked.
    loaded.localFlickerThreshold = 0.0f;
    loaded.frameFlickerThreshold = 5.0f;
    preset().setCurrent(loaded, false);
    EXPECT_TRUE(flicker->isChecked());
    // The box must clear the frame threshold as well, though its 5 did not come from this switch.
    flicker->setChecked(false);
    EXPECT_FLOAT_EQ(preset().current.localFlickerThreshold, 0.0f);
    EXPECT_FLOAT_EQ(preset().current.frameFlickerThreshold, 0.0f);
    EXPECT_FALSE(PreviewPageSimpleSidePanel::flickerDefault());
}

}  // namespace
}  // namespace brelka

#include "preview_page_side_panel_test.moc"
