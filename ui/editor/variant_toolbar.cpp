/*
 * Shows the task's variants as a row of switch and remove buttons with an add button behind them,
 * and builds the column of scroll buttons around a side panel's scroll area. The toolbar's records
 * run parallel to the task's variants, index for index, and the rest of its code relies on that.
 * Clicks mostly just call the task, whose signals then come back to insert, remove or refresh
 * records. attach comes first; after that a task change moves the signal connections and then
 * rebuilds the records.
 */
#include "ui/editor/variant_toolbar.h"

#include "host/tasks/profile_fields.h"
#include "host/tasks/zk_task.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/variant_gui_manager.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/draggable_scroll_area.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/style/application_stylist.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace brelka {
namespace {

QString text(const char* source) { return QCoreApplication::translate("VariantToolbar", source); }

const char kTitleProfile[] = "Device Noise Profile:";
const char kTitlePreset[] = "Profile and Preset:";

}  // namespace

VariantToolbar::VariantToolbar(QWidget* parent) : QWidget(parent), DPICapable(this) {
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    // Centres the text in a height of 32 and moves it down by 3: a font height of 16 gives y = 11.
    titleLabel_->move(4, (32 - titleLabel_->fontMetrics().height()) / 2 + 3);
    buttonsContainer_ = new QWidget(this);
    buttonsContainer_->setObjectName(QStringLiteral("buttonsContainer"));
    buttonsContainer_->setFixedHeight(24);
    addButton_ = new QToolButton(this);
    addButton_->setObjectName(QStringLiteral("addButton"));
    addButton_->setFixedSize(24, 24);
    addButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    setFixedHeight(34);
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &VariantToolbar::onStylistStyleChanged);
    }
    // The signal reports only later style changes, so the first icon and line colours are fetched
    // directly. Without a stylist the plain icon is used and the colours keep their initial
    // values.
    onStylistStyleChanged();
}

VariantToolbar::~VariantToolbar() = default;

void VariantToolbar::onStylistStyleChanged() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    const QString icon = stylist != nullptr ? stylist->themedResourceName(QStringLiteral("AddVariant%1.png"))
                                            : QStringLiteral("AddVariant.png");
    setButtonIcon(addButton_, icon);
    setIconFileName(addButton_, icon);
    if (stylist != nullptr) {
        lineColor1_ = stylist->colors().lineDarkColor;
        lineColor2_ = stylist->colors().lineLightColor;
    }
    update();
}

void VariantToolbar::updateDPI() {
    // The base class goes first, so that the add button's width and the positions set here are the
    // final ones. layOut measures the texts again with the fonts then in force.
    DPICapable::updateDPI();
    addButton_->setFixedWidth(24);
    layOut();
}

// Asked from the editor each time instead of being stored, so it follows a task change by itself.
// It is null before attach and while the editor has no task.
ZkTask* VariantToolbar::task() const { return editor_ != nullptr ? editor_->task() : nullptr; }

// Call this once per toolbar, since repeated connections would make one click on the add button
// create two variants. It makes no variant buttons; they appear when the editor reports that a
// task change is complete.
void VariantToolbar::attach(BaseFiltrationTaskEditorForm* editorWindow, int pageIndex) {
    editor_ = editorWindow;
    pageIndex_ = pageIndex;
    page_ = editorWindow != nullptr ? editorWindow->page(pageIndex) : nullptr;
    if (editorWindow != nullptr) {
        connect(editorWindow, &BaseFiltrationTaskEditorForm::controlsStateChanged, this,
                &VariantToolbar::updateControlsState);
        connect(editorWindow, &BaseFiltrationTaskEditorForm::taskChanged, this, &VariantToolbar::onTaskChanged);
        connect(editorWindow, &BaseFiltrationTaskEditorForm::afterTaskChanged, this,
                &VariantToolbar::onAfterTaskChanged);
        if (VariantGUIManager* manager = editorWindow->variantManager()) {
            connect(addButton_, &QToolButton::clicked, manager, &VariantGUIManager::duplicateVariant);
        }
    }
    // Pages 0 and 1 get the noise profile title, pages from 2 on the preset title. No layout
    // manages the label, so it has to be resized by hand after the text changes.
    titleLabel_->setText(QString::fromLatin1(pageIndex >= 2 ? kTitlePreset : kTitleProfile));
    titleLabel_->resize(titleLabel_->sizeHint());
    // On other pages the title, the variant buttons and the add button are all disabled.
    // updateControlsState tests active_ again, so a later refresh does not enable the add button
    // there.
    active_ = pageIndex == kProfilePage || pageIndex == kPreviewPage;
    for (QWidget* widget : {static_cast<QWidget*>(titleLabel_), buttonsContainer_, static_cast<QWidget*>(addButton_)}) {
        widget->setEnabled(active_);
    }
}

void VariantToolbar::onTaskChanged(ZkTask* oldTask, ZkTask* newTask) {
    // Drops every connection from the old task to this toolbar. If that task lives on, its signals
    // would otherwise change records that now belong to the new one.
    if (oldTask != nullptr) disconnect(oldTask, nullptr, this, nullptr);
    if (newTask != nullptr) {
        connect(newTask, &ZkTask::variantActivated, this, &VariantToolbar::onVariantActivated);
        connect(newTask, &ZkTask::variantAdded, this, &VariantToolbar::onVariantAdded);
        connect(newTask, &ZkTask::variantRemoved, this, &VariantToolbar::onVariantRemoved);
    }
}

void VariantToolbar::onAfterTaskChanged() {
    // The records are rebuilt from nothing, because indices of the old task mean nothing in the
    // new one. With no task the row ends up empty and only the add button is placed.
    for (const VariantRecord& record : records_) deleteRecord(record);
    records_.clear();
    if (ZkTask* t = task()) {
        for (int i = 0; i < t->variantCount(); ++i) records_.append(createRecord(i));
    }
    refreshAll();
    layOut();
    updateControlsState();
}

// Needs a current task that already holds a variant at this index, as the label is read from it.
// The caller puts the record into the list and then calls layOut, which sets the positions and
// widths.
VariantToolbar::VariantRecord VariantToolbar::createRecord(int index) {
    VariantRecord record;
    record.frame = new QWidget(buttonsContainer_);
    record.frame->setFixedHeight(addButton_->height());
    record.switchButton = new SquareButton(record.frame);
    record.switchButton->setCheckable(true);
    record.switchButton->setText(task()->profileVariant(index).variantName());
    record.switchButton->setFixedHeight(addButton_->height());
    // Press and release are connected separately because holding a button previews a variant and
    // letting go ends the preview, which a single click signal could not express.
    connect(record.switchButton, &SquareButton::mousePressed, this, &VariantToolbar::onVariantSwitchButtonPressed);
    connect(record.switchButton, &SquareButton::mouseReleased, this, &VariantToolbar::onVariantSwitchButtonReleased);
    record.removeButton = new QToolButton(record.frame);
    setButtonIcon(record.removeButton, QStringLiteral("SnapshotRemoveButton.png"));
    setIconFileName(record.removeButton, QStringLiteral("SnapshotRemoveButton.png"));
    record.removeButton->setFixedHeight(addButton_->height());
    record.removeButton->setToolTip(text("Click to remove this variant from comparison"));
    connect(record.removeButton, &QToolButton::clicked, this, &VariantToolbar::onVariantRemoveButtonClicked);
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly.
    record.frame->show();
    return record;
}

// The frame is the parent of both buttons, so deleting it deletes them too.
void VariantToolbar::deleteRecord(const VariantRecord& record) { delete record.frame; }

void VariantToolbar::refreshVariant(int index) {
    ZkTask* t = task();
    if (t == nullptr || index < 0 || index >= records_.size()) return;
    SquareButton* button = records_[index].switchButton;
    // Exactly the button of the current variant is checked. That variant stays enabled and has no
    // tooltip, whatever the state of its profile.
    button->setChecked(index == t->currentVariantIndex());
    if (index == t->currentVariantIndex()) {
        button->setToolTip(QString());
        button->setEnabled(true);
        return;
    }
    // On the profile page any variant can be chosen, since that is where a profile gets made.
    // Elsewhere a variant without a ready profile is disabled, and the tooltip gives the reason.
    const bool canActivate = pageIndex_ == kProfilePage || profileReady(t->profileVariant(index).profile);
    button->setToolTip(canActivate ? text("Left mouse button (click): switch to this variant\nRight mouse button "
                                          "(press and hold): temporarily activate this variant")
                                   : text("Cannot activate this variant as noise profile is not ready for it"));
    button->setEnabled(canActivate);
}

void VariantToolbar::refreshAll() {
    for (int i = 0; i < records_.size(); ++i) refreshVariant(i);
}

void VariantToolbar::layOut() {
    // The width of the profile title is used even where the other title is shown, so the buttons
    // start at the same x on each page.
    const int t = fontMetrics().horizontalAdvance(QString::fromLatin1(kTitleProfile));
    buttonsContainer_->move(t + 12, 6);
    int x = 0;
    for (const VariantRecord& record : records_) {
        const int n = record.switchButton->fontMetrics().horizontalAdvance(record.switchButton->text());
        const int u = record.switchButton->icon().isNull() ? 0 : record.switchButton->iconSize().width();
        // For a text 40 wide without an icon, the switch button is 57 wide and the remove button
        // starts at 56, overlapping it by one pixel. The frame is 72 wide and the next one starts
        // at 76.
        record.switchButton->setGeometry(0, 0, n + u + 17, addButton_->height());
        record.removeButton->setGeometry(n + u + 16, 0, 16, addButton_->height());
        record.removeButton->setEnabled(true);
        record.frame->setGeometry(x, 0, n + u + 32, height());
        x += n + u + 32 + 4;
    }
    // x includes a gap of 4 after the last frame, which is taken off here. Two frames of 72 leave
    // x at 152 and total at 148, so the add button lands at t + 164.
    const int total = records_.isEmpty() ? 0 : x - 4;
    buttonsContainer_->setFixedWidth(std::max(total, 0));
    addButton_->move(t + 12 + total + 4, 6);
    // The last variant cannot be removed. The loop enabled all remove buttons first, so this one
    // comes back once a second variant exists, provided layOut runs after each change of the list.
    if (records_.size() == 1) records_.first().removeButton->setEnabled(false);
}

void VariantToolbar::updateControlsState() {
    const int count = task() != nullptr ? task()->variantCount() : 0;
    addButton_->setEnabled(count < kMaxVariants && active_);
    addButton_->setToolTip(count < kMaxVariants
                               ? text("Make a new variant of filtration")
                               : text("Maximum number of variants exceeded - remove one or more to make a new variant"));
    // Whether a profile is ready may have changed along with the controls, so the switch buttons
    // are checked again too.
    refreshAll();
}

void VariantToolbar::onVariantActivated(ZkTask*, int previous, int current) {
    // -1 means that no variant was active before. refreshVariant ignores indices outside the list,
    // so neither call needs a range check.
    if (previous != -1 && previous != current) refreshVariant(previous);
    refreshVariant(current);
}

void VariantToolbar::onVariantAdded(ZkTask*, int index) {
    // An index equal to the size is valid and appends. Inserting at the task's own index keeps the
    // records parallel to its variants.
    if (index < 0 || index > records_.size()) return;
    records_.insert(index, createRecord(index));
    layOut();
    updateControlsState();
}

void VariantToolbar::onVariantRemoved(ZkTask*, int index) {
    if (index < 0 || index >= records_.size()) return;
    // The record leaves the list before its widgets are deleted, so the list holds no pointer to a
    // deleted frame.
    deleteRecord(records_.takeAt(index));
    // The later variants moved down: their labels follow the task.
    for (int i = 0; i < records_.size() && task() != nullptr; ++i) {
        records_[i].switchButton->setText(task()->profileVariant(i).variantName());
    }
    layOut();
    updateControlsState();
}

int VariantToolbar::indexOfSwitchButton(QObject* button) const {
    for (int i = 0; i < records_.size(); ++i) {
        if (records_[i].switchButton == button) return i;
    }
    // -1 tells the press and release handlers that the sender is not a switch button of this row.
    return -1;
}

void VariantToolbar::onVariantSwitchButtonPressed(QMouseEvent*) {
    ZkTask* t = task();
    const int i = indexOfSwitchButton(sender());
    if (t == nullptr || i < 0) return;
    const int active = t->currentVariantIndex();
    if (i == active) return;
    // The mouse button is not looked at, so a left press also previews the variant at once and its
    // release makes the choice permanent. The check marks are moved by hand here, because the
    // variant is only being compared and not activated.
    t->startComparingWithVariant(i);
    if (active >= 0 && active < records_.size()) records_[active].switchButton->setChecked(false);
    records_[i].switchButton->setChecked(true);
}

void VariantToolbar::onVariantSwitchButtonReleased(QMouseEvent* event) {
    ZkTask* t = task();
    const int i = indexOfSwitchButton(sender());
    if (t == nullptr || i < 0 || event == nullptr) return;
    const int active = t->currentVariantIndex();
    if (event->button() == Qt::LeftButton) {
        // Releasing the left button on another variant activates it, and the task's
        // variantActivated signal then updates the check marks.
        if (i != active) {
            t->activateVariant(i);
            return;
        }
        const int previous = t->previousVariantIndex();
        // A left click on the active variant goes back to the previous one: with 0 active and 2
        // before it, clicking 0 activates 2. If there is no previous variant, or its button is
        // missing or disabled, the active variant stays and its button is checked again, as the
        // click may have unchecked it.
        const int j = previous < 0 ? i : previous;
        if (j == i || j >= records_.size() || !records_[j].switchButton->isEnabled()) {
            records_[i].switchButton->setChecked(true);
            return;
        }
        t->activateVariant(j);
        return;
    }
    if (i == active) return;
    // Any other mouse button ends the preview, and the check mark returns to the variant that was
    // active all along.
    t->stopComparingWithVariant();
    if (active >= 0 && active < records_.size()) records_[active].switchButton->setChecked(true);
    records_[i].switchButton->setChecked(false);
}

void VariantToolbar::onVariantRemoveButtonClicked() {
    ZkTask* t = task();
    if (t == nullptr) return;
    for (int i = 0; i < records_.size(); ++i) {
        if (records_[i].removeButton == sender()) {
            t->removeVariant(i);
            // The task's signal may already have shortened records_ through onVariantRemoved, so
            // the loop must not go on.
            return;
        }
    }
}

void VariantToolbar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(lineColor1_);
    // The two lines lie on the top two pixel rows and together form a separator above the toolbar.
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(lineColor2_);
    painter.drawLine(0, 1, width() - 1, 1);
}

// ---- VerticalScrollPanel -----------------------------------------------------------------------------

VerticalScrollPanel::VerticalScrollPanel(QWidget* parent) : QWidget(parent) {
    // Stacks the up button, the scroll area and the down button without gaps. The buttons' enabled
    // state is not set here; updateScrollButtons does that from what the area can still scroll.
    setObjectName(QStringLiteral("verticalScrollPanel"));
    resize(298, 198);
    setWindowTitle(QCoreApplication::translate("verticalScrollPanel", "Form"));
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    const auto makeButton = [this](const char* name, const char* icon, int direction) {
        auto* button = new ScrollButton(this);
        button->setObjectName(QLatin1String(name));
        button->setFixedHeight(12);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setIcon(QIcon(QStringLiteral(":/icons/small/") + QLatin1String(icon)));
        button->setIconSize(QSize(288, 12));
        // A button held down repeats its clicked signal every 70 ms after the initial delay, so
        // the connections at the end scroll on, about 14 steps a second.
        button->setAutoRepeat(true);
        button->setAutoRepeatInterval(70);
        button->setDirection(direction);
        return button;
    };
    scrollUpButton = makeButton("scrollUpButton", "SidePanelScrollUp.png", 0);
    scrollUpButton->setSeparatorWhenDisabled(true);
    scrollUpButton->setSeparatorMargins(4, 4);
    verticalLayout->addWidget(scrollUpButton);

    scrollAreaContainer = new QWidget(this);
    scrollAreaContainer->setObjectName(QStringLiteral("scrollAreaContainer"));
    auto* containerLayout = new QVBoxLayout(scrollAreaContainer);
    containerLayout->setObjectName(QStringLiteral("scrollAreaContainerLayout"));
    containerLayout->setContentsMargins(4, 0, 4, 0);
    // The area's parent is the container and the container's parent is this panel.
    // updateScrollButtons climbs exactly these two levels, so another widget in between would stop
    // it from finding the panel.
    scrollArea = new ::SidePanelScrollArea(scrollAreaContainer);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    // Both scroll bars stay hidden, which leaves the buttons above and below as the visible means
    // of scrolling.
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents = new QWidget();
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    // The contents widget is created without a parent because setWidget hands its ownership to the
    // scroll area.
    scrollArea->setWidget(scrollAreaWidgetContents);
    containerLayout->addWidget(scrollArea);
    verticalLayout->addWidget(scrollAreaContainer);

    scrollDownButton = makeButton("scrollDownButton", "SidePanelScrollDown.png", 1);
    verticalLayout->addWidget(scrollDownButton);

    connect(scrollUpButton, &QAbstractButton::clicked, scrollArea, &DraggableScrollArea::scrollUp);
    connect(scrollDownButton, &QAbstractButton::clicked, scrollArea, &DraggableScrollArea::scrollDown);
}

}  // namespace brelka
