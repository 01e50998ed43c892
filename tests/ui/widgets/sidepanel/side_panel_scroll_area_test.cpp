// The side panel scroll area: the row builders' columns and spacings, the layout records,
// the change states and reset-button looks of rows and groups, ignored and disabled
// controls, new defaults, groups changing height, and a reviewed picture of the gallery's
// side-panel scene in both themes.
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"

#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/style/application_stylist.h"

#include "tools/ui-gallery/side_panel_scene.h"
#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/support/themed_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace brelka {
namespace {

// The tests fill a panel through its row and group builders, change values, switches or defaults,
// and read back positions, layout records, change states, undo texts and menu entries. Panel
// supplies an empty panel with short forms of the longest builder calls, and Groups extends it
// with one group nested in another. The builders take pointers to default values, and the panel
// reads through them again later, so a default must live as long as its panel; that is why the
// defaults here are statics or fixture members. Expected positions are mostly written as sums of
// spacing, gap and row height, so a change to one of them shows where it enters.
constexpr int kReason = 0;
const void* const reason = &kReason;

// A panel with an empty content widget of the panel's width.
struct Panel {
    SidePanelScrollArea panel;
    // Created without a parent. setWidget hands it to the scroll area, which owns and deletes it
    // from then on.
    QWidget* content = new QWidget;
    explicit Panel(int height = 400) {
        content->setFixedWidth(SidePanelScrollArea::kPanelWidth);
        panel.setWidget(content);
        // Without a frame the viewport fills the whole panel, so a test can compare a group's
        // bottom edge directly with the panel's height.
        panel.setFrameShape(QFrame::NoFrame);
        panel.resize(SidePanelScrollArea::kPanelWidth, height);
    }
    // A slider row over `value` as its default, with a reset button.
    PreciseSlider* slider(QWidget* container, const float* value, int flags = SidePanelScrollArea::ResetButton,
                          int spacing = 2) {
        // The builder hands the new slider back through this pointer. Outputs that a caller does
        // not want are passed as null.
        PreciseSlider* s = nullptr;
        // The default goes in as a pointer, not as a value: changing the variable later changes
        // what the row is compared with and reset to.
        panel.addSlider(container, nullptr, QStringLiteral("Strength"), nullptr, QString(), 0.0f, 100.0f, QString(),
                        &s, QString(), 0, 100, 1, 10, value, QStringLiteral("Strength"), nullptr, QString(), flags,
                        spacing, 0);
        return s;
    }
    CollapsibleGroupBox* group(QWidget* container, int flags = SidePanelGroupBox::TitleCollapses |
                                                               SidePanelGroupBox::ResetButton,
                               const bool* headerDefault = nullptr) {
        CollapsibleGroupBox* box = nullptr;
        // The spacing is fixed at 2 here, whatever spacing a test uses for other rows. A null
        // header default leaves the group's switch without a value to compare with.
        panel.addCollapsibleGroupBox(container, &box, QStringLiteral("Group"), QString(), flags, headerDefault, 2);
        return box;
    }
    // Reads the panel's record, not the widget. The two can differ, for example while a group is
    // collapsed or after a container was fitted to its children.
    int height(QWidget* container) const { return panel.layoutOf(container)->height; }
};

// Walks the children backwards, because Qt keeps them in the order they were added, and skips tool
// buttons so that a row's reset button is not taken for the row. Gives null when nothing else is
// left.
QWidget* lastChild(QWidget* container) {
    for (int i = container->children().size() - 1; i >= 0; --i) {
        QObject* child = container->children().at(i);
        // The cast is valid because isWidgetType() was checked first on the same object.
        if (child->isWidgetType() && !qobject_cast<QToolButton*>(child)) return static_cast<QWidget*>(child);
    }
    return nullptr;
}

// Builders place controls relative to their container, so a control in a nested group needs
// mapping before its column can be compared with the panel's.
QPoint inContent(const Panel& p, const QWidget* w) { return w->mapTo(p.content, QPoint(0, 0)); }

// --- builders and layout records -----------------------------------------------------------------

enum class Row { Slider, LabeledSlider, Combo, Collapsible, Flat, Container, Separator, Spacer, CheckBox, Note };

// Adds a row of the kind with the given spacing and answers the y at which its spacing rule
// placed it (the row's top before the controls' own offsets).
int addRow(Panel& p, Row row, int spacing) {
    // Static, because the panel goes on using the pointers to these defaults after the function
    // has returned.
    static const float sliderDefault = 10.0f;
    static const int labeledDefault = 0;
    static const bool on = true;
    static const int codes[] = {1, 2};
    static const int code = 1;
    // Reads the combo box's default through the pointer to the static above it, so both have to
    // outlive the row.
    static ParamTranslator<int, int> comboDefault(&code);
    QWidget* c = p.content;
    SidePanelScrollArea& panel = p.panel;
    switch (row) {
        case Row::Slider:
            return p.slider(c, &sliderDefault, SidePanelScrollArea::ResetButton, spacing)->y();
        case Row::LabeledSlider: {
            LabeledSlider* s = nullptr;
            panel.addLabeledSlider(c, QStringLiteral("Quality"), QString(), &s, nullptr, nullptr, nullptr, 0, 2,
                                   &labeledDefault, QString(), QString(), QString(), spacing, 0, false, false, false);
            return s->y();
        }
        case Row::Combo: {
            ZkComboBox* combo = nullptr;
            panel.addComboBox(c, QStringLiteral("Mode"), QString(), &combo, nullptr, codes, nullptr, 2, &comboDefault,
                              QString(), spacing, 0);
            return combo->y();
        }
        case Row::Collapsible:
            // The helper uses its own spacing of 2, so the spacing argument has no effect on this
            // kind and the caller has to expect 2.
            return p.group(c)->y();
        case Row::Flat: {
            FlatPanelGroupBox* box = nullptr;
            panel.addFlatPanelGroupBox(c, &box, QStringLiteral("Flat"), QString(), QString(), 0, nullptr, spacing);
            return box->y();
        }
        case Row::Container: {
            ContainerGroupBox* box = nullptr;
            panel.addContainerGroupBox(c, &box, QString(), spacing, false, false);
            return box->y();
        }
        case Row::Separator:
            panel.addSeparator(c, spacing);
            // Separators and spacers come back through no output pointer, so the newest child is
            // looked up instead.
            return lastChild(c)->y();
        case Row::Spacer:
            panel.addSpacer(c, spacing);
            return lastChild(c)->y();
        case Row::CheckBox: {
            LinkLabel* name = nullptr;
            panel.addCheckBox(c, nullptr, &name, nullptr, &on, QStringLiteral("Grain"), QString(), spacing, 0);
            // The name label sits one pixel below the top of its row; taking that pixel off gives
            // the y the spacing rule chose.
            return name->y() - 1;
        }
        case Row::Note: {
            QLabel* note = nullptr;
            // A note's top offset takes the place of the spacing.
            panel.addNote(c, &note, QStringLiteral("A note"), QString(), spacing, 0);
            return note->y();
        }
    }
    return -1;
}

// The first row of an empty container starts at its spacing alone. After another row, a gap that
// depends on the kind is added: the slider row leaves a height of 20, so a second slider with
// spacing 5 starts at 20 + 5 + 2 = 27 and a separator at 20 + 5 + 4 = 29.
TEST(SidePanelBuilders, TheFirstRowStartsAtItsSpacingAndLaterRowsAddTheirKindsGap) {
    struct Case {
        Row row;
        // Extra pixels above the row when the container already holds one, on top of the spacing
        // argument.
        int gapAfterRows;
        const char* name;
    };
    const Case cases[] = {
        {Row::Slider, 2, "slider"},       {Row::LabeledSlider, 2, "labelled slider"},
        {Row::Combo, 2, "combo box"},     {Row::Collapsible, 3, "collapsible group"},
        {Row::Flat, 3, "flat group"},     {Row::Container, 3, "container group"},
        {Row::Separator, 4, "separator"}, {Row::Spacer, 4, "spacer"},
        {Row::CheckBox, 0, "check box"},  {Row::Note, 0, "note"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh panel for each case, because the first row clears the record's isEmpty flag and
        // with it the first-row rule.
        Panel first;
        // A group box's own spacing is its builder's argument (2 in the helper).
        const int spacing = c.row == Row::Collapsible ? 2 : 5;
        EXPECT_EQ(addRow(first, c.row, spacing), spacing);
        EXPECT_FALSE(first.panel.layoutOf(first.content)->isEmpty);

        Panel later;
        addRow(later, Row::Slider, 0);
        const int before = later.height(later.content);
        EXPECT_EQ(addRow(later, c.row, spacing), before + spacing + c.gapAfterRows);
        // The content widget grows with its record.
        EXPECT_EQ(later.content->height(), later.height(later.content));
    }
}

// Adds four kinds of row in turn and follows the running height, so each expectation builds on the
// one before it.
TEST(SidePanelBuilders, RowsGrowTheirContainersByTheirRowHeights) {
    Panel p;
    static const float value = 0.0f;
    p.slider(p.content, &value, SidePanelScrollArea::ResetButton, 3);
    // Spacing 3, one pixel and the slider's 19 make 23, the figure the separator's sum below
    // starts from.
    EXPECT_EQ(p.height(p.content), 3 + 1 + 19);
    p.panel.addSeparator(p.content, 0);
    // The line is 3 pixels high on a scaled display and 2 otherwise. At ratio 1 the sum becomes 23
    // + 4 + 2 + 2 = 31.
    const int lineHeight = p.panel.devicePixelRatioF() > 1.0 ? 3 : 2;
    EXPECT_EQ(p.height(p.content), 23 + 4 + lineHeight + 2);
    EXPECT_EQ(lastChild(p.content)->height(), lineHeight);
    EXPECT_EQ(lastChild(p.content)->width(), 280);
    const int beforeSpacer = p.height(p.content);
    p.panel.addSpacer(p.content, 1);
    // Spacing 1, the gap of 4 after earlier rows, and 4 for the spacer itself: its widget is 2
    // pixels high and 2 more follow it.
    EXPECT_EQ(p.height(p.content), beforeSpacer + 1 + 4 + 4);
    EXPECT_EQ(lastChild(p.content)->size(), QSize(259, 2));
    auto* widget = new QWidget;
    widget->setFixedSize(120, 33);
    const int beforeWidget = p.height(p.content);
    p.panel.addWidget(p.content, widget);
    EXPECT_EQ(widget->parentWidget(), p.content);
    // A widget added this way gets neither spacing nor gap. It starts where the container ended
    // and adds exactly its own 33 pixels.
    EXPECT_EQ(widget->pos(), QPoint(0, beforeWidget));
    EXPECT_EQ(p.height(p.content), beforeWidget + 33);
}

// Indenting a nested group must not move its controls out of line with the rows outside it. The
// expected x values are therefore mostly compared in content coordinates, and the heights are
// followed from the inner group up to the content widget.
TEST(SidePanelBuilders, ANestedCollapsibleGroupIsIndentedAndItsRowsKeepThePanelsColumns) {
    Panel p;
    CollapsibleGroupBox* outer = p.group(p.content);
    EXPECT_EQ(outer->geometry(), QRect(0, 2, 280, outer->headerHeight() + 3));
    CollapsibleGroupBox* inner = p.group(outer);
    // The 10 pixels of indent are taken off the width, so 10 + 270 ends at 280, the same right
    // edge as the outer group.
    EXPECT_EQ(inner->x(), 10);
    EXPECT_EQ(inner->width(), 270);
    EXPECT_EQ(p.panel.layoutOf(outer)->indent, 0);
    EXPECT_EQ(p.panel.layoutOf(inner)->indent, 10);
    EXPECT_TRUE(p.panel.layoutOf(inner)->isGroup);

    static const float value = 5.0f;
    QLabel* name = nullptr;
    ZkIconWidget* icon = nullptr;
    PreciseSlider* slider = nullptr;
    EditableLabel* label = nullptr;
    p.panel.addSlider(inner, &name, QStringLiteral("Radius"), &icon, QStringLiteral("ChannelY.png"), 0.0f, 10.0f,
                      QString(), &slider, QString(), 0, 10, 1, 1, &value, QStringLiteral("Radius"), &label, QString(),
                      SidePanelScrollArea::ResetButton, 2, 0);
    // Relative to the inner group, unlike the mapped positions that follow; in content coordinates
    // the name starts at 31.
    EXPECT_EQ(name->x(), 21);
    // The columns meet without a hole: the icon starts at 85 and is 27 wide, so it ends at 112,
    // where the slider begins. The slider's 102 pixels end at 214.
    EXPECT_EQ(inContent(p, icon).x(), 85);
    EXPECT_EQ(icon->width(), 27);
    EXPECT_EQ(inContent(p, slider).x(), 112);
    EXPECT_EQ(slider->size(), QSize(102, 19));
    // The value label starts at 218 and is 40 wide, so it ends at 258, just left of the reset
    // button at 261.
    EXPECT_EQ(inContent(p, label).x() + 41, 259);
    EXPECT_EQ(label->size(), QSize(40, 18));
    QToolButton* button = p.panel.resetButtonOf(slider);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(inContent(p, button).x(), 280 - 19);
    EXPECT_EQ(button->y(), slider->y());
    EXPECT_EQ(button->size(), QSize(17, 17));
    // The slider starts at its default, so there is nothing to reset yet.
    EXPECT_TRUE(button->isHidden());
    EXPECT_FLOAT_EQ(slider->floatValue(), 5.0f);

    // The row grew the inner group, the outer group and the content widget alike.
    const int rowHeight = 2 + 1 + 19;
    EXPECT_EQ(inner->height(), inner->headerHeight() + 3 + rowHeight);
    // The outer record holds its own header part of headerHeight() + 3, then the nested group's
    // spacing of 2, then the nested group as it has grown.
    EXPECT_EQ(p.height(outer), outer->headerHeight() + 3 + 2 + inner->height());
    EXPECT_EQ(outer->height(), p.height(outer));
    EXPECT_EQ(p.content->height(), 2 + outer->height());
}

// A slider in the header shares space the group already has, so the group, its record and the
// content widget keep their heights. The row's reset flag gives no button of its own, and the
// group's button stands in for it.
TEST(SidePanelBuilders, AHeaderSliderChangesNoHeightAndGetsNoResetButton) {
    Panel p;
    CollapsibleGroupBox* box = p.group(p.content);
    const int groupHeight = box->height();
    const int contentHeight = p.content->height();
    static const float value = 1.0f;
    PreciseSlider* slider = nullptr;
    EditableLabel* label = nullptr;
    ZkIconWidget* icon = nullptr;
    p.panel.addHeaderSlider(box, &icon, QString(), QString(), &slider, 0.0f, 4.0f, QString(), 0, 4, 1, 1, &value,
                            QStringLiteral("Level"), &label, QString(), SidePanelScrollArea::ResetButton);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(box->height(), groupHeight);
    EXPECT_EQ(p.height(box), groupHeight);
    EXPECT_EQ(p.content->height(), contentHeight);
    EXPECT_EQ(p.panel.resetButtonOf(slider), nullptr);
    EXPECT_EQ(slider->y(), box->headerTop() - 1);
    EXPECT_EQ(label->y(), box->headerTop());
    EXPECT_EQ(SidePanelScrollArea::settingName(slider), QStringLiteral("Level"));
    // The header slider counts as the group's header change.
    slider->setFloatValue(3.0f);
    const ChangeState state = p.panel.computeChangeState(box);
    // The value 3 against a default of 1 counts on the header side. With no content change the
    // group's button takes the single look, not the group look.
    EXPECT_EQ(state.headerChanges, 1);
    EXPECT_EQ(state.contentChanges, 0);
    EXPECT_TRUE(state.showButton);
    EXPECT_FALSE(state.groupStyle);
}

TEST(SidePanelBuilders, CheckBoxesAndNotesNeedARegisteredContainer) {
    Panel p;
    // A child of the content widget that no builder created, so the panel has no layout record for
    // it. Both builders must then return without adding a child or touching the output pointers,
    // which keep their null.
    auto* stranger = new QWidget(p.content);
    static const bool on = true;
    LabeledCheckBox* box = nullptr;
    LinkLabel* name = nullptr;
    LinkLabel* enable = nullptr;
    QLabel* note = nullptr;
    p.panel.addCheckBox(stranger, &box, &name, &enable, &on, QStringLiteral("Grain"), QString(), 2, 0);
    p.panel.addNote(stranger, &note, QStringLiteral("Text"), QStringLiteral("NoteInfo.png"), 0, 0);
    EXPECT_TRUE(stranger->children().isEmpty());
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(enable, nullptr);
    EXPECT_EQ(note, nullptr);
}

TEST(SidePanelBuilders, ACheckBoxRowPlacesItsLabelsAndFollowsItsDefault) {
    Panel p;
    CollapsibleGroupBox* group = p.group(p.content);
    static const bool off = false;
    LabeledCheckBox* box = nullptr;
    LinkLabel* name = nullptr;
    LinkLabel* enable = nullptr;
    p.panel.addCheckBox(group, &box, &name, &enable, &off, QStringLiteral("Grain"), QStringLiteral("Tip"), 2, 0);
    // The group's header part of headerHeight() + 3, followed by the row's spacing of 2.
    const int rowY = group->headerHeight() + 3 + 2;
    EXPECT_EQ(name->geometry(), QRect(21, rowY + 1, 243 - 21, 18));
    // Lies over the right end of the name label: the name covers 21 to 243, and these 50 pixels
    // cover 193 to 243, up to where the check box begins.
    EXPECT_EQ(enable->geometry(), QRect(193, rowY + 1, 50, 18));
    EXPECT_EQ(enable->text(), QStringLiteral("Enable"));
    EXPECT_EQ(box->x(), 243);
    EXPECT_FALSE(box->isChecked());
    // Inside a group the name label is greyed through the group's reasons.
    EXPECT_TRUE(group->hasDisableReason(name, box));
    EXPECT_FALSE(name->isEnabled());
    // The button sits one pixel above the row's top, while the labels sit one pixel below it.
    EXPECT_EQ(p.panel.resetButtonOf(box)->y(), rowY - 1);
    // The "Enable" label toggles the check box.
    emit enable->linkActivated(enable->text());
    EXPECT_TRUE(box->isChecked());
}

TEST(SidePanelBuilders, AComboBoxWithoutTextsStillSelectsByActionCode) {
    Panel p;
    static const int codes[] = {3, 7, 11};
    // Matches the second code, so the combo box must find its entry by action code; empty texts
    // cannot tell the three entries apart.
    static const int reference = 7;
    ParamTranslator<int, int> translator(&reference);
    ZkComboBox* combo = nullptr;
    QLabel* name = nullptr;
    p.panel.addComboBox(p.content, QStringLiteral("Mode"), QString(), &combo, &name, codes, nullptr, 3, &translator,
                        QStringLiteral("Mode"), 0, 0);
    EXPECT_EQ(combo->currentActionCode(-1), 7);
    EXPECT_EQ(combo->actionsMenu()->currentAction(-1)->text(), QString());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(combo->itemText(i).isEmpty());
    // The same column and width as a slider, 112 and 102, but 18 pixels high instead of 19.
    EXPECT_EQ(combo->geometry(), QRect(112, 0, 102, 18));
    EXPECT_EQ(name->geometry(), QRect(0, 2, 111, 17));
    EXPECT_FALSE(p.panel.computeChangeState(combo).counted);
    combo->setCurrentActionCode(11, -1);
    // Code 11 differs from the referenced 7, and that alone makes the row count as changed.
    EXPECT_TRUE(p.panel.computeChangeState(combo).counted);
}

// A note takes 18 pixels for each line, so three lines make 54 and one line makes 18. The icon
// sits 21 pixels down, one above the exact middle of (54 - 10) / 2 = 22.
TEST(SidePanelBuilders, AThreeLineNoteIs54PixelsHighWithItsIcon21PixelsBelowItsTop) {
    Panel p;
    CollapsibleGroupBox* group = p.group(p.content);
    const int before = p.height(group);
    QLabel* note = nullptr;
    p.panel.addNote(group, &note, QStringLiteral("one\ntwo\nthree"), QStringLiteral("NoteInfo.png"), 3, 0);
    EXPECT_EQ(note->height(), 54);
    // The icon starts at 22 and the text 13 pixels further on, at 35. The text then takes the rest
    // of the 280 pixels, 245 wide.
    EXPECT_EQ(note->pos(), QPoint(22 + 13, before + 3));
    EXPECT_EQ(note->width(), 280 - 35);
    QLabel* icon = nullptr;
    // The builder does not return the icon, so it is found as the other label in the group that
    // carries a picture.
    for (QObject* child : group->children()) {
        auto* label = qobject_cast<QLabel*>(child);
        if (label && label != note && !label->pixmap(Qt::ReturnByValue).isNull()) icon = label;
    }
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pos(), QPoint(22, note->y() + 21));
    EXPECT_EQ(icon->size(), QSize(10, 10));
    // The note's 54 pixels and its top offset of 3; no further gap is added.
    EXPECT_EQ(p.height(group), before + 54 + 3);
    // Without an icon the text starts one pixel left of the icon's place.
    QLabel* plain = nullptr;
    p.panel.addNote(p.content, &plain, QStringLiteral("plain"), QString(), 0, 0);
    EXPECT_EQ(plain->x(), 0);
    EXPECT_EQ(plain->height(), 18);
}

// The empty container has a recorded height of 1. Fitting it to a child that ends at 40 makes it
// 39 pixels taller, and both the slider below and the content widget move by that same 39.
TEST(SidePanelBuilders, FittingAContainerToItsChildrenMovesTheRowsBelow) {
    Panel p;
    ContainerGroupBox* box = nullptr;
    p.panel.addContainerGroupBox(p.content, &box, QString(), 0, false, false);
    static const float value = 0.0f;
    PreciseSlider* below = p.slider(p.content, &value);
    const int belowY = below->y();
    auto* tall = new QLabel(QStringLiteral("one\ntwo"), box);
    tall->setGeometry(0, 0, 100, 40);
    const int contentHeight = p.content->height();
    p.panel.fitContainerToChildren(box);
    EXPECT_EQ(box->height(), 40);
    EXPECT_EQ(below->y(), belowY + 39);
    EXPECT_EQ(p.content->height(), contentHeight + 39);
    // The records keep their heights.
    EXPECT_EQ(p.height(box), 1);
}

// --- change states -------------------------------------------------------------------------------

// A top-level group with two rows and a nested, switched-on group with two rows.
struct Groups : Panel {
    // The defaults come before the groups and sliders, because members are initialised in this
    // order and each slider takes its starting value from its default while it is being built.
    float a = 10.0f, b = 20.0f, c = 30.0f, d = 40.0f;
    // The default of the nested group's header switch. Tests change it to make the switch differ
    // without touching the switch itself.
    bool innerOn = true;
    CollapsibleGroupBox* outer = group(content);
    PreciseSlider* sa = slider(outer, &a);
    PreciseSlider* sb = slider(outer, &b);
    CollapsibleGroupBox* inner =
        group(outer, SidePanelGroupBox::TitleCollapses | SidePanelGroupBox::ResetButton |
                         SidePanelGroupBox::HeaderCheckBox,
              &innerOn);
    PreciseSlider* sc = slider(inner, &c);
    PreciseSlider* sd = slider(inner, &d);
    // Gives the reset button of a row or a group. Its object name tells the look: resetSetting for
    // a single setting, resetGroup for the whole group.
    QToolButton* button(QWidget* w) const { return panel.resetButtonOf(w); }
};

TEST(SidePanelChangeState, AChangedRowOfATopLevelGroupShowsItsButtonAndTheGroupsInTheGroupLook) {
    Groups g;
    for (PreciseSlider* s : {g.sa, g.sb, g.sc, g.sd}) EXPECT_FALSE(g.panel.computeChangeState(s).counted);
    // Null stands for the whole panel.
    EXPECT_FALSE(g.panel.computeChangeState(nullptr).counted);
    g.sa->setFloatValue(15.0f);
    g.panel.onDefaultsChanged();
    // The panel is not shown in this test, so isVisible() would be false for every button.
    // isVisibleTo() tells whether the button would appear if the panel were shown.
    EXPECT_TRUE(g.button(g.sa)->isVisibleTo(&g.panel));
    EXPECT_TRUE(g.button(g.sa)->isEnabled());
    EXPECT_EQ(g.button(g.sa)->objectName(), QStringLiteral("resetSetting"));
    EXPECT_EQ(g.button(g.sa)->toolTip(), QStringLiteral("Reset This Setting"));
    EXPECT_TRUE(g.button(g.outer)->isVisibleTo(&g.panel));
    EXPECT_EQ(g.button(g.outer)->objectName(), QStringLiteral("resetGroup"));
    EXPECT_EQ(g.button(g.outer)->toolTip(), QStringLiteral("Reset Settings in This Group"));
    const ChangeState state = g.panel.computeChangeState(g.outer);
    EXPECT_TRUE(state.counted);
    EXPECT_EQ(state.contentChanges, 1);
    // In a top-level group a single changed row is enough for the group look. A nested group that
    // is switched on and expanded needs more than one.
    EXPECT_TRUE(state.groupStyle);
    EXPECT_TRUE(g.panel.computeChangeState(nullptr).counted);
    EXPECT_FALSE(g.button(g.inner)->isVisibleTo(&g.panel));
}

TEST(SidePanelChangeState, ANestedSwitchedOnGroupShowsItsButtonOnlyForMoreThanOneChange) {
    Groups g;
    g.sc->setFloatValue(35.0f);
    g.panel.onDefaultsChanged();
    EXPECT_TRUE(g.button(g.sc)->isVisibleTo(&g.panel));
    // The row's own button already covers the single change, so a second button on the nested
    // group would only repeat it.
    EXPECT_FALSE(g.button(g.inner)->isVisibleTo(&g.panel));
    EXPECT_EQ(g.panel.computeChangeState(g.outer).contentChanges, 1);

    g.sd->setFloatValue(45.0f);
    g.panel.onDefaultsChanged();
    EXPECT_TRUE(g.button(g.inner)->isVisibleTo(&g.panel));
    EXPECT_EQ(g.button(g.inner)->objectName(), QStringLiteral("resetGroup"));
    // The nested group shows its own button, so it counts once for the outer group.
    EXPECT_EQ(g.panel.computeChangeState(g.outer).contentChanges, 1);

    // One change in a switched-off or a collapsed nested group takes the group look too.
    g.sd->setFloatValue(40.0f);
    g.inner->setChecked(false);
    // Only sc still differs from its default, and the switch now does too, so each side counts
    // one. With the group off, one content change is enough for the group look.
    ChangeState off = g.panel.computeChangeState(g.inner);
    EXPECT_EQ(off.headerChanges, 1);
    EXPECT_EQ(off.contentChanges, 1);
    EXPECT_TRUE(off.groupStyle);
    g.inner->setChecked(true);
    g.inner->setCollapsed(true);
    // The changed row is out of sight in a collapsed group, so the group's button has to speak for
    // it.
    EXPECT_TRUE(g.panel.computeChangeState(g.inner).groupStyle);
}

// The switch is off while its default is on, and both rows match theirs. The button appears, but
// in the single look, because resetting it affects one setting.
TEST(SidePanelChangeState, OnlyTheHeaderSwitchChangedGivesTheSingleLook) {
    Groups g;
    g.inner->setChecked(false);
    g.panel.onDefaultsChanged();
    const ChangeState state = g.panel.computeChangeState(g.inner);
    EXPECT_EQ(state.headerChanges, 1);
    EXPECT_EQ(state.contentChanges, 0);
    EXPECT_TRUE(state.showButton);
    EXPECT_FALSE(state.groupStyle);
    EXPECT_TRUE(g.button(g.inner)->isVisibleTo(&g.panel));
    EXPECT_EQ(g.button(g.inner)->objectName(), QStringLiteral("resetSetting"));
}

TEST(SidePanelChangeState, AnIgnoredSliderShowsADisabledButtonAndDoesNotCountForItsGroup) {
    Groups g;
    g.sa->setFloatValue(50.0f);
    g.panel.onDefaultsChanged();
    ASSERT_TRUE(g.button(g.outer)->isVisibleTo(&g.panel));
    // Refreshes the buttons by itself; no onDefaultsChanged() call follows. The row keeps a
    // visible but disabled button, and its group loses the only change it had.
    g.panel.setControlIgnored(g.sa, true);
    EXPECT_TRUE(g.button(g.sa)->isVisibleTo(&g.panel));
    EXPECT_FALSE(g.button(g.sa)->isEnabled());
    EXPECT_FALSE(g.panel.computeChangeState(g.outer).counted);
    EXPECT_FALSE(g.button(g.outer)->isVisibleTo(&g.panel));
    g.panel.setControlIgnored(g.sa, false);
    EXPECT_TRUE(g.button(g.sa)->isEnabled());
    EXPECT_TRUE(g.button(g.outer)->isVisibleTo(&g.panel));
}

TEST(SidePanelChangeState, DisablingASliderOrItsGroupDisablesItsButtonThroughTheWatcher) {
    Groups g;
    g.sc->setFloatValue(31.0f);
    g.panel.onDefaultsChanged();
    QToolButton* button = g.button(g.sc);
    ASSERT_TRUE(button->isEnabled());
    // Disables the slider directly. The panel has to notice the change of the enabled state, as
    // nothing here tells it to refresh the button.
    g.sc->setEnabled(false);
    EXPECT_TRUE(button->isVisibleTo(&g.panel));
    EXPECT_FALSE(button->isEnabled());
    g.sc->setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    // Switching the nested group off disables its rows for the group's reason; the row's
    // button follows without any call to the panel.
    g.inner->setChecked(false);
    EXPECT_FALSE(g.sc->isEnabled());
    EXPECT_TRUE(button->isVisibleTo(&g.panel));
    EXPECT_FALSE(button->isEnabled());
    g.inner->setChecked(true);
    EXPECT_TRUE(button->isEnabled());
    // Disabling the outer group's content reaches the rows of the nested one too.
    g.outer->disableContents(reason, false);
    EXPECT_FALSE(button->isEnabled());
    // The changes are still there, but with the content disabled the group cannot be reset.
    EXPECT_FALSE(g.panel.computeChangeState(g.outer).resettable);
}

TEST(SidePanelChangeState, NewDefaultsShowAndHideButtonsWithNoOtherCall) {
    Groups g;
    // Moves the default and leaves the slider at 10, so the row becomes changed without an edit.
    // The panel cannot notice a write to a plain variable, hence the onDefaultsChanged() call.
    g.a = 60.0f;
    g.c = 5.0f;
    g.panel.onDefaultsChanged();
    EXPECT_TRUE(g.button(g.sa)->isVisibleTo(&g.panel));
    EXPECT_TRUE(g.button(g.sc)->isVisibleTo(&g.panel));
    EXPECT_TRUE(g.button(g.outer)->isVisibleTo(&g.panel));
    // One changed row in the nested group: the row's button suffices.
    EXPECT_FALSE(g.button(g.inner)->isVisibleTo(&g.panel));
    // Back to the values the sliders still hold, which must hide both row buttons again.
    g.a = 10.0f;
    g.c = 30.0f;
    g.innerOn = false;
    g.panel.onDefaultsChanged();
    EXPECT_FALSE(g.button(g.sa)->isVisibleTo(&g.panel));
    EXPECT_FALSE(g.button(g.sc)->isVisibleTo(&g.panel));
    // The header switch is on while its default is now off.
    EXPECT_TRUE(g.button(g.inner)->isVisibleTo(&g.panel));
    EXPECT_EQ(g.button(g.inner)->objectName(), QStringLiteral("resetSetting"));
}

TEST(SidePanelChangeState, ANotANumberDefaultCountsAsDifferent) {
    Groups g;
    // A not-a-number value compares unequal to everything, so the row counts as changed whatever
    // the slider holds. No refresh call is needed either, because computeChangeState() reads the
    // default afresh.
    g.b = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(g.panel.computeChangeState(g.sb).counted);
}

// --- groups changing height ----------------------------------------------------------------------

TEST(SidePanelGroups, ExpandingAGroupNearTheBottomShiftsTheRowsBelowAndScrollsToItsBottomEdge) {
    // Only 120 pixels high, so that five groups of three rows do not fit and the panel has to
    // scroll.
    Panel p(120);
    static const float value = 0.0f;
    std::vector<CollapsibleGroupBox*> groups;
    for (int i = 0; i < 5; ++i) {
        groups.push_back(p.group(p.content));
        for (int r = 0; r < 3; ++r) p.slider(groups.back(), &value);
    }
    PreciseSlider* last = p.slider(p.content, &value);
    p.panel.show();
    QSignalSpy changed(&p.panel, &SidePanelScrollArea::groupBoxCollapsedStateChanged);
    const int expanded = groups[0]->height();
    const int header = groups[0]->headerHeight();
    for (CollapsibleGroupBox* g : groups) g->setCollapsed(true);
    EXPECT_EQ(changed.count(), 5);
    // Collapsed groups follow each other at the header height plus the group gap of 3 and the
    // spacing of 2.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(groups[i]->y(), groups[i - 1]->y() + header + 3 + 2);
    // The slider below the last group adds its spacing of 2 and the slider gap of 2. After its 19
    // pixels one more ends the content.
    EXPECT_EQ(last->y(), groups[4]->y() + header + 4);
    EXPECT_EQ(p.content->height(), last->y() + 19 + 1);
    QScrollBar* bar = p.panel.verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);

    const int fifthY = groups[4]->y();
    groups[3]->setCollapsed(false);
    EXPECT_EQ(groups[3]->height(), expanded);
    // The group below moves by exactly what the expanded group gained.
    EXPECT_EQ(groups[4]->y(), fifthY + expanded - header);
    // The group's bottom edge in panel coordinates. It must meet the panel's lower edge: the panel
    // scrolls just far enough to show the whole group and no further.
    const int bottom = p.panel.mapFromGlobal(groups[3]->mapToGlobal(QPoint(0, groups[3]->height()))).y();
    EXPECT_EQ(bottom, p.panel.height());
    EXPECT_GT(bar->value(), 0);
    // Collapsing scrolls nothing.
    const int scrolled = bar->value();
    groups[3]->setCollapsed(true);
    // The content becomes shorter, so the old position may lie beyond the new maximum. The bar is
    // then held at that maximum, and no other movement is allowed.
    EXPECT_EQ(bar->value(), std::min(scrolled, bar->maximum()));
}

TEST(SidePanelGroups, AGroupInsideACollapsedGroupGrowsOnlyItsRememberedHeight) {
    Panel p;
    static const float value = 0.0f;
    CollapsibleGroupBox* outer = p.group(p.content);
    CollapsibleGroupBox* inner = p.group(outer);
    p.slider(inner, &value);
    PreciseSlider* below = p.slider(outer, &value);
    const int outerExpanded = outer->height();
    outer->setCollapsed(true);
    const int belowY = below->y();
    inner->setCollapsed(true);
    // The nested group loses everything below its header, which is 3 + 2 + 1 + 19, so delta is
    // -25.
    const int delta = inner->headerHeight() - (inner->headerHeight() + 3 + 2 + 1 + 19);
    // Rows inside the collapsed outer group still move, so they are in place when it opens again.
    // Its own height stays at the header, and the 25 pixels come off the height it remembers.
    EXPECT_EQ(below->y(), belowY + delta);
    EXPECT_EQ(outer->height(), outer->headerHeight());
    outer->setCollapsed(false);
    EXPECT_EQ(outer->height(), outerExpanded + delta);
}

TEST(SidePanelGroups, HidingAGroupsContentShiftsTheRowsBelow) {
    Panel p;
    static const float value = 0.0f;
    FlatPanelGroupBox* flat = nullptr;
    p.panel.addFlatPanelGroupBox(p.content, &flat, QStringLiteral("Flat"), QString(), QString(), 0, nullptr, 0);
    p.slider(flat, &value);
    PreciseSlider* below = p.slider(p.content, &value);
    const int belowY = below->y();
    const int flatHeight = flat->height();
    // Hiding takes the group's whole height away, header included, so the row below moves up by
    // all of it.
    flat->setContentVisible(false);
    EXPECT_EQ(below->y(), belowY - flatHeight);
    flat->setContentVisible(true);
    EXPECT_EQ(below->y(), belowY);
}

TEST(SidePanelGroups, AHiddenGroupStaysHiddenThroughCollapseAndExpand) {
    Panel p;
    static const float value = 0.0f;
    CollapsibleGroupBox* group = nullptr;
    p.panel.addCollapsibleGroupBox(p.content, &group, QStringLiteral("Hidden"), QString(),
                                   SidePanelGroupBox::TitleCollapses, nullptr, 0);
    p.slider(group, &value);
    PreciseSlider* below = p.slider(p.content, &value);
    const int expanded = group->height();
    group->setCollapsed(true);
    const int collapsedBelowY = below->y();
    group->setContentVisible(false);
    const int hiddenBelowY = below->y();
    EXPECT_EQ(hiddenBelowY, collapsedBelowY - group->headerHeight());
    // Expand All and Collapse All reach hidden groups too: nothing moves while hidden.
    p.panel.expandAll();
    EXPECT_EQ(group->height(), 0);
    EXPECT_EQ(below->y(), hiddenBelowY);
    group->setContentVisible(true);
    EXPECT_FALSE(group->isCollapsed());
    EXPECT_EQ(group->height(), expanded);
    // Measured from the hidden position: the row below moves down by the full expanded height,
    // although the group was collapsed when it was hidden.
    EXPECT_EQ(below->y(), hiddenBelowY + expanded);
    group->setContentVisible(false);
    p.panel.collapseAll();
    // The collapse was also taken over while hidden, so the group returns with just its header and
    // the row below is back where it was before hiding.
    group->setContentVisible(true);
    EXPECT_EQ(group->height(), group->headerHeight());
    EXPECT_EQ(below->y(), collapsedBelowY);
}

TEST(SidePanelGroups, AHiddenGroupKeepsItsZeroHeightWhileItsContentChanges) {
    Panel p;
    static const float value = 0.0f;
    CollapsibleGroupBox* outer = p.group(p.content);
    p.slider(outer, &value);
    ContainerGroupBox* inner = nullptr;
    p.panel.addContainerGroupBox(outer, &inner, QString(), 2, true, false);
    p.slider(inner, &value);
    PreciseSlider* below = p.slider(p.content, &value);
    const int shown = outer->height();
    outer->setContentVisible(false);
    const int hiddenBelowY = below->y();
    // The nested box hides and shows again inside the hidden group: nothing outside moves.
    inner->setContentVisible(false);
    EXPECT_EQ(inner->height(), 0);
    EXPECT_EQ(outer->height(), 0);
    EXPECT_EQ(below->y(), hiddenBelowY);
    outer->setContentVisible(true);
    // The outer group returns without the nested box, which is still hidden, so it is lower than
    // before.
    EXPECT_LT(outer->height(), shown);
    inner->setContentVisible(true);
    EXPECT_EQ(outer->height(), shown);
    EXPECT_EQ(below->y(), hiddenBelowY + shown);
}

// --- edits and undo texts ------------------------------------------------------------------------

QString undoText(const SidePanelScrollArea& panel) {
    // undoRedoTexts() accepts null for the text a caller does not want, which lets each of the two
    // helpers ask for one.
    QString undo;
    panel.undoRedoTexts(&undo, nullptr);
    return undo;
}

QString redoText(const SidePanelScrollArea& panel) {
    QString redo;
    panel.undoRedoTexts(nullptr, &redo);
    return redo;
}

TEST(SidePanelEdits, ADragNamesTheValueAtItsStartUntilTheSliderIsReleased) {
    Panel p;
    static const float value = 0.0f;
    PreciseSlider* slider = nullptr;
    EditableLabel* label = nullptr;
    p.panel.addSlider(p.content, nullptr, QStringLiteral("Noise Level"), nullptr, QString(), 0.0f, 20.0f, QString(),
                      &slider, QString(), 0, 20, 1, 1, &value, QStringLiteral("Noise Level"), &label, QString(),
                      SidePanelScrollArea::ResetButton, 0, 0);
    QSignalSpy released(&p.panel, &SidePanelScrollArea::sliderReleased);
    QSignalSpy changed(&p.panel, &SidePanelScrollArea::controlValueChanged);
    // Pressing the slider fixes the value that later texts name as the old one. The moves to 5 and
    // 7 both read as starting from 0, so a drag becomes one undo step.
    slider->setSliderDown(true);
    slider->setPreciseValue(5);
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Noise Level: 0 -> 5"));
    EXPECT_TRUE(p.panel.isAnySliderDown());
    slider->setPreciseValue(7);
    // The value label follows while the slider is still held down.
    EXPECT_EQ(label->text(), QStringLiteral("7"));
    slider->setSliderDown(false);
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Noise Level: 0 -> 7"));
    EXPECT_EQ(redoText(p.panel), QStringLiteral("Redo Noise Level: 0 -> 7"));
    ASSERT_EQ(released.count(), 1);
    EXPECT_EQ(released.at(0).at(0).value<QAbstractSlider*>(), slider);
    EXPECT_FALSE(p.panel.isAnySliderDown());
    // Without live updates the moves themselves announce nothing.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(p.panel.resetButtonOf(slider)->isVisibleTo(&p.panel));

    slider->setSliderDown(true);
    slider->setPreciseValue(4);
    slider->setPreciseValue(3);
    slider->setSliderDown(false);
    // The drag went 7, 4, 3. The text names 7, the value when this drag began, and not the 4 it
    // passed through.
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Noise Level: 7 -> 3"));
    // A change without dragging compares with its own old value.
    slider->setPreciseValue(9);
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Noise Level: 3 -> 9"));
}

TEST(SidePanelEdits, EditingTheValueLabelAnnouncesOnceAfterTheSliderTookTheValue) {
    Panel p;
    static const float value = 0.0f;
    PreciseSlider* slider = nullptr;
    EditableLabel* label = nullptr;
    p.panel.addSlider(p.content, nullptr, QStringLiteral("Radius"), nullptr, QString(), 0.0f, 10.0f, QString(),
                      &slider, QString(), 0, 10, 1, 1, &value, QStringLiteral("Radius"), &label, QString(), 0, 0, 0);
    std::vector<int> seen;
    const QMetaObject::Connection watch =
        QObject::connect(&p.panel, &SidePanelScrollArea::controlValueChanged, [&](QWidget* control) {
            EXPECT_EQ(control, slider);
            // Reads the slider while the signal is being handled. An announcement sent before the
            // slider took the value would record the old number here.
            seen.push_back(slider->preciseValue());
        });
    emit label->valueEdited(6);
    EXPECT_EQ(seen, std::vector<int>{6});
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Radius: 0 -> 6"));
    // Out of range: the slider clamps.
    emit label->valueEdited(40);
    // The edit to 40 is stored and announced as 10, the top of the range, with one signal for each
    // edit.
    EXPECT_EQ(seen, (std::vector<int>{6, 10}));
    // The watcher expects each signal to come from the first slider, so it has to go before the
    // second one is moved.
    QObject::disconnect(watch);

    // With live updates every move is announced.
    PreciseSlider* live = nullptr;
    p.panel.addSlider(p.content, nullptr, QStringLiteral("Live"), nullptr, QString(), 0.0f, 10.0f, QString(), &live,
                      QString(), 0, 10, 1, 1, &value, QStringLiteral("Live"), nullptr, QString(),
                      SidePanelScrollArea::LiveUpdate, 0, 0);
    QSignalSpy changed(&p.panel, &SidePanelScrollArea::controlValueChanged);
    live->setPreciseValue(2);
    EXPECT_EQ(changed.count(), 1);
}

TEST(SidePanelEdits, ZeroIsOffNamesTheOffTextWithItsSpaces) {
    Panel p;
    static const float value = 0.0f;
    PreciseSlider* slider = nullptr;
    p.panel.addSlider(p.content, nullptr, QStringLiteral("Sharpen"), nullptr, QString(), 0.0f, 100.0f, QString(),
                      &slider, QString(), 0, 100, 5, 10, &value, QStringLiteral("Sharpen"), nullptr, QString(),
                      SidePanelScrollArea::ZeroIsOff | SidePanelScrollArea::PercentSuffix, 0, 0);
    slider->setPreciseValue(5);
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Sharpen:   off   -> 5%"));
    // Zero is named by the off text instead of 0%, and the spaces inside that text stay, which
    // explains the wide gaps in the expected strings.
    slider->setPreciseValue(0);
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Sharpen: 5% ->   off  "));
}

TEST(SidePanelEdits, ARowCheckBoxGreysItsNameThroughTheGroupsReasons) {
    Panel p;
    static const bool on = true;
    CollapsibleGroupBox* group =
        p.group(p.content, SidePanelGroupBox::TitleCollapses | SidePanelGroupBox::HeaderCheckBox, &on);
    LabeledCheckBox* box = nullptr;
    LinkLabel* name = nullptr;
    p.panel.addCheckBox(group, &box, &name, nullptr, &on, QStringLiteral("Keep Grain"), QString(), 0, 0);
    QSignalSpy changed(&p.panel, &SidePanelScrollArea::controlValueChanged);
    box->setChecked(false);
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Keep Grain: Enabled -> Disabled"));
    EXPECT_FALSE(name->isEnabled());
    EXPECT_TRUE(group->hasDisableReason(name, box));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QWidget*>(), box);
    // The group's own switch is a second reason: the name stays grey until both are gone.
    group->setChecked(false);
    box->setChecked(true);
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Keep Grain: Disabled -> Enabled"));
    EXPECT_FALSE(name->isEnabled());
    group->setChecked(true);
    EXPECT_TRUE(name->isEnabled());

    // Outside a group the label is enabled directly.
    LabeledCheckBox* top = nullptr;
    LinkLabel* topName = nullptr;
    p.panel.addCheckBox(p.content, &top, &topName, nullptr, &on, QStringLiteral("Mask"), QString(), 0, 0);
    // The content widget is no group box and keeps no reasons, so the row's name label is disabled
    // directly.
    top->setChecked(false);
    EXPECT_FALSE(topName->isEnabled());
}

TEST(SidePanelEdits, CombosLabelledSlidersTogglesAndHeaderSwitchesNameTheirChanges) {
    Panel p;
    static const int codes[] = {10, 20, 30};
    static const QString texts[] = {QStringLiteral("Soft"), QStringLiteral("Standard"), QStringLiteral("Strong")};
    static const int code = 10;
    ParamTranslator<int, int> translator(&code);
    ZkComboBox* combo = nullptr;
    p.panel.addComboBox(p.content, QStringLiteral("Method"), QString(), &combo, nullptr, codes, texts, 3, &translator,
                        QStringLiteral("Method"), 0, 0);
    QSignalSpy changed(&p.panel, &SidePanelScrollArea::controlValueChanged);
    combo->setCurrentActionCode(30, -1);
    // The text is found through the action code: 10 is Soft and 30 is Strong.
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Method: Soft -> Strong"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(p.panel.resetButtonOf(combo)->isVisibleTo(&p.panel));

    static const QString qualities[] = {QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High")};
    static const int quality = 1;
    LabeledSlider* labeled = nullptr;
    p.panel.addLabeledSlider(p.content, QStringLiteral("Quality"), QString(), &labeled, qualities, nullptr, nullptr, 0,
                             2, &quality, QString(), QString(), QStringLiteral("Quality"), 0, 0, false, false, false);
    labeled->setValue(2);
    // The slider's value picks the text, so 1 to 2 reads Normal to High.
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Quality: Normal -> High"));
    EXPECT_EQ(changed.count(), 2);

    static const bool on = true;
    CollapsibleGroupBox* collapsible =
        p.group(p.content, SidePanelGroupBox::TitleCollapses | SidePanelGroupBox::HeaderCheckBox, &on);
    // The helper titles its groups Group. The undo text uses the title the group has when the
    // switch changes, so setting it after building is enough.
    collapsible->setTitle(QStringLiteral("Details"));
    collapsible->setChecked(false);
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Details: Enabled -> Disabled"));
    // A collapsible group's switch is not announced as a value change.
    EXPECT_EQ(changed.count(), 2);
    static const bool off = false;
    CollapsibleGroupBox* fixed = p.group(
        p.content, SidePanelGroupBox::NotCollapsible | SidePanelGroupBox::HeaderToggle | SidePanelGroupBox::ResetButton,
        &off);
    fixed->setTitle(QStringLiteral("Tuning"));
    // The same kind of switch on a group that cannot collapse is announced, which brings the count
    // to 3 with the group as the control.
    fixed->toggleButton()->setState(1);
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Tuning: Disabled -> Enabled"));
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(2).at(0).value<QWidget*>(), fixed);
    EXPECT_TRUE(p.panel.resetButtonOf(fixed)->isVisibleTo(&p.panel));

    // A page's own toggle button reaches the toggle slot by name.
    ToggleButton toggle(nullptr, {QStringLiteral("Off"), QStringLiteral("On")});
    SidePanelScrollArea::setSettingName(&toggle, QStringLiteral("Assist"));
    // A connection by name is resolved at run time, so a renamed slot would still compile and fail
    // only here. The slot takes no argument, yet the undo text below must name this toggle.
    ASSERT_TRUE(QObject::connect(&toggle, SIGNAL(toggled(int)), &p.panel, SLOT(onToggleButtonToggled())));
    toggle.setState(1);
    EXPECT_EQ(undoText(p.panel), QStringLiteral("Undo Assist: Disabled -> Enabled"));
    EXPECT_EQ(changed.count(), 4);
}

TEST(SidePanelEdits, NoSliderRowsMeansNoSliderIsDown) {
    Panel p;
    EXPECT_FALSE(p.panel.isAnySliderDown());
    static const int quality = 0;
    LabeledSlider* labeled = nullptr;
    p.panel.addLabeledSlider(p.content, QStringLiteral("Quality"), QString(), &labeled, nullptr, nullptr, nullptr, 0, 2,
                             &quality, QString(), QString(), QString(), 0, 0, false, false, false);
    EXPECT_FALSE(p.panel.isAnySliderDown());
    // Labelled sliders count as well as the plain ones.
    labeled->setSliderDown(true);
    EXPECT_TRUE(p.panel.isAnySliderDown());
}

// --- resets --------------------------------------------------------------------------------------

TEST(SidePanelResets, ASingleButtonResetsItsControlAndNamesTheReset) {
    Groups g;
    g.sa->setFloatValue(70.0f);
    QSignalSpy changed(&g.panel, &SidePanelScrollArea::controlValueChanged);
    QSignalSpy started(&g.panel, &SidePanelScrollArea::groupResetStarted);
    // A single reset goes through the control's own value, then replaces the usual old and new
    // value texts with the reset's name. It is no group reset, so groupResetStarted stays silent.
    g.button(g.sa)->click();
    EXPECT_FLOAT_EQ(g.sa->floatValue(), 10.0f);
    EXPECT_EQ(undoText(g.panel), QStringLiteral("Undo Reset Strength"));
    EXPECT_EQ(redoText(g.panel), QStringLiteral("Redo Reset Strength"));
    EXPECT_FALSE(g.button(g.sa)->isVisibleTo(&g.panel));
    EXPECT_FALSE(g.button(g.outer)->isVisibleTo(&g.panel));
    EXPECT_EQ(started.count(), 0);

    // A check box row is named by its name label.
    static const bool on = true;
    LabeledCheckBox* box = nullptr;
    g.panel.addCheckBox(g.inner, &box, nullptr, nullptr, &on, QStringLiteral("Keep Grain"), QString(), 0, 0);
    box->setChecked(false);
    g.button(box)->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(undoText(g.panel), QStringLiteral("Undo Reset Keep Grain"));
}

TEST(SidePanelResets, AGroupResetKeepsTheTextsWhileItsSlotsRun) {
    Groups g;
    g.sa->setFloatValue(11.0f);
    g.sc->setFloatValue(31.0f);
    g.sd->setFloatValue(41.0f);
    const QString before = undoText(g.panel);
    // The last of the three edits, sd from 40 to 41. This is the text the group reset must leave
    // in place.
    ASSERT_EQ(before, QStringLiteral("Undo Strength: 40 -> 41"));
    bool inProgressAtStart = false;
    // The flag is read inside the slot, because it has to be set before the signal goes out and is
    // cleared again by the time click() returns.
    QObject::connect(&g.panel, &SidePanelScrollArea::groupResetStarted,
                     [&](SidePanelGroupBox*) { inProgressAtStart = g.panel.isGroupResetInProgress(); });
    std::vector<bool> inProgressDuringSlots;
    QObject::connect(&g.panel, &SidePanelScrollArea::controlValueChanged,
                     [&](QWidget*) { inProgressDuringSlots.push_back(g.panel.isGroupResetInProgress()); });
    g.button(g.outer)->click();
    EXPECT_TRUE(inProgressAtStart);
    EXPECT_FALSE(g.panel.isGroupResetInProgress());
    EXPECT_EQ(undoText(g.panel), before);
    for (PreciseSlider* s : {g.sa, g.sc, g.sd}) EXPECT_FALSE(g.panel.computeChangeState(s).counted);
}

TEST(SidePanelResets, TheGroupLookResetsTheRowsAndTheSingleLookJustTheHeaderSwitch) {
    Groups g;
    // Content changes in the nested group (two rows) with its switch also changed.
    g.sc->setFloatValue(1.0f);
    g.sd->setFloatValue(2.0f);
    g.inner->setChecked(false);
    QSignalSpy started(&g.panel, &SidePanelScrollArea::groupResetStarted);
    ASSERT_EQ(g.button(g.inner)->objectName(), QStringLiteral("resetGroup"));
    // In the group look the button resets the two rows and leaves the group's own switch as it is,
    // so the switch is now the one remaining difference.
    g.button(g.inner)->click();
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).value<SidePanelGroupBox*>(), g.inner);
    EXPECT_FLOAT_EQ(g.sc->floatValue(), 30.0f);
    EXPECT_FLOAT_EQ(g.sd->floatValue(), 40.0f);
    EXPECT_FALSE(g.inner->isChecked());
    // Now only the switch differs: the single look, which resets just the switch.
    EXPECT_TRUE(g.button(g.inner)->isVisibleTo(&g.panel));
    EXPECT_EQ(g.button(g.inner)->objectName(), QStringLiteral("resetSetting"));
    g.button(g.inner)->click();
    EXPECT_TRUE(g.inner->isChecked());
    // A switched-on group whose default is off, with one changed row, shows the single
    // look too; its button resets the switch and leaves the row.
    g.innerOn = false;
    g.sc->setFloatValue(3.0f);
    // The header differs, as it is on with a default of off, and one row differs too. In an
    // expanded, switched-on group a single changed row does not bring the group look, so the click
    // below must not touch sc.
    ASSERT_EQ(g.button(g.inner)->objectName(), QStringLiteral("resetSetting"));
    g.button(g.inner)->click();
    EXPECT_FALSE(g.inner->isChecked());
    EXPECT_FLOAT_EQ(g.sc->floatValue(), 3.0f);
    g.innerOn = true;
    g.sc->setFloatValue(30.0f);

    // The outer group's button (group look) resets nested groups too, their switches
    // included.
    g.inner->setChecked(false);
    g.sa->setFloatValue(0.0f);
    g.button(g.outer)->click();
    EXPECT_TRUE(g.inner->isChecked());
    EXPECT_FLOAT_EQ(g.sa->floatValue(), 10.0f);
    EXPECT_FLOAT_EQ(g.sc->floatValue(), 30.0f);
}

TEST(SidePanelResets, AnIgnoredSliderIsLeftAloneByEveryReset) {
    Groups g;
    g.sa->setFloatValue(99.0f);
    // A second changed row keeps the outer group's button in use, since the ignored one no longer
    // counts.
    g.sb->setFloatValue(98.0f);
    g.panel.setControlIgnored(g.sa, true);
    g.button(g.outer)->click();
    EXPECT_FLOAT_EQ(g.sa->floatValue(), 99.0f);
    EXPECT_FLOAT_EQ(g.sb->floatValue(), 20.0f);
    // Tries a reset of the whole panel and then one aimed at the slider itself. Both must pass the
    // ignored slider by.
    g.panel.resetControl(nullptr, true, true);
    g.panel.resetControl(g.sa, true, true);
    EXPECT_FLOAT_EQ(g.sa->floatValue(), 99.0f);
    g.panel.setControlIgnored(g.sa, false);
    g.panel.resetControl(g.sa, true, true);
    EXPECT_FLOAT_EQ(g.sa->floatValue(), 10.0f);
}

// --- context menu --------------------------------------------------------------------------------

// Runs the menu hook: records the enabled and shown items and triggers the wanted one.
struct MenuRun {
    QStringList enabled;
    QStringList shown;
    // Counts the menus run, so a test can tell a menu without entries from one that did not open.
    int runs = 0;
    QString choose;
    test::QtWarningScope warnings;
    // Declared last, so it is destroyed first, before the lists the hook writes to.
    std::unique_ptr<ScopedUiHooks> hooks;
    MenuRun() {
        // Starts from the hooks in force and replaces one of them, so the others keep working as
        // before.
        UiHooks h = uiHooks();
        // The hook captures this object's address, so the object has to stay where it was built
        // while the hook is installed. The lists are emptied on each run and describe the latest
        // menu.
        h.runMenu = [this](QMenu* menu, const QPoint&) -> QAction* {
            ++runs;
            enabled.clear();
            shown.clear();
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (!action->isVisible()) continue;
                shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
                if (action->isEnabled() && !action->isSeparator()) enabled << action->text();
                if (action->text() == choose) chosen = action;
            }
            // Triggers the entry at once in place of a user's choice, so its effects are complete
            // when the event call returns.
            if (chosen) chosen->trigger();
            return chosen;
        };
        hooks = std::make_unique<ScopedUiHooks>(std::move(h));
    }
};

TEST(SidePanelMenu, OutsideAnyGroupTheMenuResetsThePanelUnderItsWindowTitle) {
    Groups g;
    g.panel.setWindowTitle(QStringLiteral("Profile Tuning"));
    g.panel.show();
    g.sa->setFloatValue(1.0f);
    g.sd->setFloatValue(2.0f);
    MenuRun run;
    run.choose = QStringLiteral("Reset Profile Tuning");
    QSignalSpy started(&g.panel, &SidePanelScrollArea::groupResetStarted);
    QSignalSpy before(&g.panel, &SidePanelScrollArea::beforeShowingContextMenu);
    // A right click on the content outside the groups reaches the panel through its
    // viewport.
    const QPoint below(5, g.content->height() - 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, below, g.content->mapToGlobal(below));
    // Delivered straight to the content widget, so the receiver and not the point decides that no
    // group is meant. Qt passes an unhandled context-menu event on to the parent widgets.
    QApplication::sendEvent(g.content, &event);
    ASSERT_EQ(run.runs, 1);
    EXPECT_EQ(before.count(), 1);
    EXPECT_TRUE(run.enabled.contains(QStringLiteral("Reset Profile Tuning")));
    ASSERT_EQ(started.count(), 1);
    // A null group tells the listeners that the whole panel is being reset.
    EXPECT_EQ(started.at(0).at(0).value<SidePanelGroupBox*>(), nullptr);
    EXPECT_FLOAT_EQ(g.sa->floatValue(), 10.0f);
    EXPECT_FLOAT_EQ(g.sd->floatValue(), 40.0f);
    EXPECT_FALSE(g.panel.isGroupResetInProgress());

    // Nothing changed: the reset item stays but is disabled.
    QApplication::sendEvent(g.content, &event);
    EXPECT_TRUE(run.shown.contains(QStringLiteral("Reset Profile Tuning")));
    EXPECT_FALSE(run.enabled.contains(QStringLiteral("Reset Profile Tuning")));
}

TEST(SidePanelMenu, TheExpandAndCollapseItemsFollowTheWalkOverTheGroups) {
    Groups g;
    QAction extra(QStringLiteral("Page Action"), nullptr);
    g.panel.setExtraMenuActions({&extra});
    MenuRun run;
    // Opens the menu on a group and gives back a copy of its enabled entries, which the next run
    // then replaces.
    const auto menuOn = [&](SidePanelGroupBox* group) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
        g.panel.showContextMenu(group, &event);
        return run.enabled;
    };
    const QString expandAll = QStringLiteral("Expand All Groups");
    const QString expandChanged = QStringLiteral("Expand All Changed Groups");
    const QString collapseAll = QStringLiteral("Collapse All Groups");
    const QString resetGroup = QStringLiteral("Reset Changes in This Group");
    // Hidden groups disable all three.
    EXPECT_EQ(menuOn(g.outer), QStringList{QStringLiteral("Page Action")});
    EXPECT_EQ(run.shown, (QStringList{expandAll, expandChanged, collapseAll, QStringLiteral("-"), resetGroup,
                                      QStringLiteral("Page Action")}));

    g.panel.show();
    EXPECT_EQ(menuOn(g.outer), (QStringList{collapseAll, QStringLiteral("Page Action")}));
    g.inner->setCollapsed(true);
    // The inner group can be expanded and the outer one can still be collapsed, so both entries
    // are enabled together.
    EXPECT_EQ(menuOn(g.outer), (QStringList{expandAll, collapseAll, QStringLiteral("Page Action")}));
    g.sc->setFloatValue(0.0f);
    // The collapsed inner group now holds a changed row, which enables the entry for changed
    // groups and the reset as well.
    EXPECT_EQ(menuOn(g.inner), (QStringList{expandAll, expandChanged, collapseAll, resetGroup,
                                            QStringLiteral("Page Action")}));
    g.outer->setCollapsed(true);
    // Both groups are collapsed now, so nothing is left to collapse.
    EXPECT_EQ(menuOn(g.outer), (QStringList{expandAll, expandChanged, resetGroup, QStringLiteral("Page Action")}));

    // The group's context-menu request opens the menu on that group.
    run.choose = resetGroup;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), g.outer->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(g.outer, &event);
    // The change sat in the nested group, but the reset was asked for on the outer one and reaches
    // it.
    EXPECT_FLOAT_EQ(g.sc->floatValue(), 30.0f);
}

TEST(SidePanelMenu, CollapsingAndExpandingAll) {
    Panel empty;
    empty.panel.show();
    static const float value = 0.0f;
    PreciseSlider* only = empty.slider(empty.content, &value);
    const QRect before = only->geometry();
    // Without any group there is nothing to collapse, and the lone row and the content height must
    // come through unchanged.
    empty.panel.collapseAll();
    EXPECT_EQ(only->geometry(), before);
    EXPECT_EQ(empty.content->height(), empty.height(empty.content));

    Groups g;
    // Low enough that the content has to scroll, which the check of the scroll position after
    // expanding relies on.
    g.panel.resize(280, 60);
    g.panel.show();
    g.panel.collapseAll();
    EXPECT_TRUE(g.outer->isCollapsed());
    EXPECT_TRUE(g.inner->isCollapsed());
    EXPECT_TRUE(g.outer->isVisible());
    g.panel.verticalScrollBar()->setValue(g.panel.verticalScrollBar()->maximum());
    g.panel.expandAll();
    EXPECT_FALSE(g.outer->isCollapsed());
    EXPECT_FALSE(g.inner->isCollapsed());
    // The bar was moved to its end before; expanding all groups takes the view back to the top.
    EXPECT_EQ(g.panel.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(g.panel.isVisible());

    // Only collapsed groups with changed content open.
    g.panel.collapseAll();
    g.sc->setFloatValue(1.0f);
    g.panel.expandChangedGroups();
    // The changed row is in the inner group. The outer one has to open too, or the change would
    // stay out of sight.
    EXPECT_FALSE(g.outer->isCollapsed());
    EXPECT_FALSE(g.inner->isCollapsed());
    g.panel.collapseAll();
    g.sc->setFloatValue(30.0f);
    g.sa->setFloatValue(1.0f);
    g.panel.expandChangedGroups();
    EXPECT_FALSE(g.outer->isCollapsed());
    // Now only a row of the outer group differs, so the inner one stays closed.
    EXPECT_TRUE(g.inner->isCollapsed());
}

// --- looks ---------------------------------------------------------------------------------------

using ThemedPanelTest = test::ThemedFixture<1>;

TEST_F(ThemedPanelTest, ResetButtonsAndMenuActionsTakeTheThemesIcons) {
    Groups g;
    g.sa->setFloatValue(12.0f);
    g.panel.onDefaultsChanged();
    // Taken as an image before the theme changes, because the same button is asked for its icon
    // again afterwards.
    const QImage lightIcon = g.button(g.sa)->icon().pixmap(12, 12).toImage();
    stylist_->setColorTheme(2);
    // No refresh is requested after the theme change, so the buttons must have taken the new icon
    // by themselves.
    const QImage darkIcon = g.button(g.sa)->icon().pixmap(12, 12).toImage();
    EXPECT_NE(lightIcon, darkIcon);
    EXPECT_EQ(darkIcon, DPICapable::createIcon(QStringLiteral("PresetResetPartialDark.png")).pixmap(12, 12).toImage());
    QMenu* menu = g.panel.contextMenuWidget();
    const QList<QAction*> actions = menu->actions();
    // Three group entries, a separator and the reset; no page has added entries here. The checks
    // below index the list, hence the fatal form.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Expand All Groups"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Expand All Changed Groups"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Collapse All Groups"));
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Reset Changes in This Group"));
    // The stored name keeps its %1 placeholder, so it is not tied to one theme.
    EXPECT_EQ(static_cast<ActionEx*>(actions[4])->iconName(), QStringLiteral("PresetResetPartialGroupMenu%1.png"));
}

TEST_F(ThemedPanelTest, TheGallerySidePanelSceneMatchesItsPicture) {
    test::QtWarningScope warnings;
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        stylist_->setColorTheme(setting);
        // Built anew for each theme, after the theme is set, so nothing carries over from the
        // light picture to the dark one.
        gallery::SidePanelScene scene = gallery::buildSidePanelScene();
        scene.root->show();
        QCoreApplication::processEvents();
        // The columns hold at every ratio; the picture is reviewed at ratio 1.
        EXPECT_EQ(scene.inner->x(), 10);
        const QImage image = test::grabImage(scene.root.get());
        // A scaled display gives an image with more pixels, which could not match the stored
        // picture, so the comparison is left out there.
        if (image.devicePixelRatio() == 1.0) {
            EXPECT_TRUE(test::matchesGolden(image, QStringLiteral("widgets/side_panel_%1").arg(QLatin1String(theme))));
        }
    }
}

}  // namespace
}  // namespace brelka
