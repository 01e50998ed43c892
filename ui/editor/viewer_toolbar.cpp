/*
 * Builds a one-row bar of viewer controls and image read-outs and keeps it in step with the
 * editor's current task. A user's choice runs from a button or the slider through a slot to an
 * outgoing signal, and the public setters end in the same signals. Image facts come the other way:
 * signals of the editor and its task lead to onImageChanged, which reads the working image afresh,
 * hides the controls if there is none, and otherwise refits the labels and shows them. The editor
 * pointer must be set before attachToEditor connects those signals.
 */
#include "ui/editor/viewer_toolbar.h"

#include "engine/core/image.h"
#include "host/tasks/zk_task.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/viewer_modes.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/style/application_stylist.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

// The icon, named on the button so that the first show rebuilds it for the screen.
void setToolbarIcon(QAbstractButton* button, const QString& iconName) {
    DPICapable::setButtonIcon(button, iconName);
    // The stored name has to follow each icon change, or a rebuild from it would bring back the
    // earlier picture.
    setIconFileName(button, iconName);
}

}  // namespace
}  // namespace brelka

namespace Ui {
namespace {

QString text(const char* source) { return QCoreApplication::translate("ViewerToolbar", source); }

// Wraps `content` in a margin-free widget and appends that to `layout`. Controls created without a
// parent get their owner here. Visibility is switched on the wrapper, so the space around the
// control disappears with it.
QWidget* holder(QWidget* parent, const char* name, QHBoxLayout* layout, QWidget* content) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    auto* box = new QHBoxLayout(widget);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    content->setParent(widget);
    box->addWidget(content);
    layout->addWidget(widget);
    return widget;
}

QFrame* line(QWidget* parent, const char* name, QHBoxLayout* layout, int height) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::VLine);
    frame->setFrameShadow(QFrame::Sunken);
    // A height of 0 leaves the line's size to the layout, as for isoLine.
    if (height > 0) frame->setFixedSize(2, height);
    layout->addWidget(frame);
    return frame;
}

// The button starts without a parent, so the caller must pass it to holder() or give it one
// itself.
QToolButton* toolButton(const char* name, const char* icon, bool checkable) {
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(20, 20);
    button->setCheckable(checkable);
    brelka::setToolbarIcon(button, QLatin1String(icon));
    return button;
}

QLabel* label(QWidget* parent, const char* name, QHBoxLayout* layout, bool fixedSize) {
    auto* result = new QLabel(parent);
    result->setObjectName(QLatin1String(name));
    // The fixed 40 pixels are only a starting width; fixReadOutWidths replaces it from the font
    // before onImageChanged shows the labels.
    if (fixedSize) {
        result->setFixedSize(40, 20);
    } else {
        result->setFixedHeight(20);
    }
    layout->addWidget(result);
    return result;
}

QHBoxLayout* row(QWidget* widget, const char* name) {
    auto* box = new QHBoxLayout(widget);
    box->setObjectName(QLatin1String(name));
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    return box;
}

// A widget of the toolbar with a row of its own, named `layoutName`, in `*layout`.
QWidget* rowWidget(QWidget* parent, const char* name, const char* layoutName, QHBoxLayout** layout) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QLatin1String(name));
    *layout = row(widget, layoutName);
    return widget;
}

// A menu button with its text beside the icon.
MenuButton* menuButton(const char* name, int width) {
    auto* button = new MenuButton;
    button->setObjectName(QLatin1String(name));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedSize(width, 20);
    return button;
}

}  // namespace

// The order of the calls is the order on screen, as each helper appends to the row it is given.
// The rest of the class uses the members set here without null checks, so this has to run first in
// the constructor.
void ViewerToolbar::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("ViewerToolbar"));
    vboxLayout = new QVBoxLayout(form);
    vboxLayout->setObjectName(QStringLiteral("vboxLayout"));
    vboxLayout->setSpacing(0);
    vboxLayout->setContentsMargins(0, 0, 0, 0);

    viewerToolbarWidget = new QWidget(form);
    viewerToolbarWidget->setObjectName(QStringLiteral("viewerToolbarWidget"));
    viewerToolbarWidget->setFixedHeight(24);
    viewerToolbarWidget->setAttribute(Qt::WA_StyledBackground);
    viewerToolbarWidgetLayout = row(viewerToolbarWidget, "viewerToolbarWidgetLayout");
    vboxLayout->addWidget(viewerToolbarWidget);

    viewerControlsWidget = new QWidget(viewerToolbarWidget);
    viewerControlsWidget->setObjectName(QStringLiteral("viewerControlsWidget"));
    viewerControlsWidget->setFixedHeight(23);
    hboxLayout = row(viewerControlsWidget, "hboxLayout");
    viewerToolbarWidgetLayout->addWidget(viewerControlsWidget);
    QWidget* c = viewerControlsWidget;

    zoomButton = menuButton("zoomButton", 53);
    zoomButtonWidget = holder(c, "zoomButtonWidget", hboxLayout, zoomButton);
    zoomButtonWidget->setFixedSize(54, 23);

    viewerModeButton = menuButton("viewerModeButton", 81);
    viewerModeWidget = holder(c, "viewerModeWidget", hboxLayout, viewerModeButton);
    viewerModeWidget->setFixedSize(84, 23);

    dragButton = toolButton("dragButton", "Pan.png", true);
    dragButtonWidget = holder(c, "dragButtonWidget", hboxLayout, dragButton);
    dragButtonWidget->setFixedWidth(24);
    alphaButton = toolButton("alphaButton", "Alpha.png", true);
    alphaButtonWidget = holder(c, "alphaButtonWidget", hboxLayout, alphaButton);
    alphaButtonWidget->setFixedWidth(24);
    buttonsLine = line(c, "buttonsLine", hboxLayout, 22);

    levelAdjustmentWidget = new QWidget(c);
    levelAdjustmentWidget->setObjectName(QStringLiteral("levelAdjustmentWidget"));
    levelAdjustmentWidget->setFixedWidth(96);
    QHBoxLayout* levels = row(levelAdjustmentWidget, "levelAdjustmentLayout");
    levelAdjustmentSlider = new brelka::PreciseSlider(levelAdjustmentWidget);
    levelAdjustmentSlider->setObjectName(QStringLiteral("levelAdjustmentSlider"));
    levelAdjustmentSlider->setOrientation(Qt::Horizontal);
    levelAdjustmentSlider->setFixedSize(70, 18);
    levelAdjustmentSlider->setRange(0, 100);
    levelAdjustmentSlider->setSingleStep(1);
    levelAdjustmentSlider->setPageStep(1);
    levelAdjustmentSlider->setPreciseMinimum(0);
    levelAdjustmentSlider->setPreciseMaximum(100);
    levelAdjustmentSlider->setPreciseStep(5);
    // Set before the constructor connects the slider, so this starting value sends no
    // levelAdjustmentChanged.
    levelAdjustmentSlider->setPreciseValue(50);
    levels->addWidget(levelAdjustmentSlider);
    resetLevelAdjustmentButton = toolButton("resetLevelAdjustmentButton", "Brightness.png", false);
    // This button has no holder, so it is given its parent by hand.
    resetLevelAdjustmentButton->setParent(levelAdjustmentWidget);
    levels->addWidget(resetLevelAdjustmentButton);
    hboxLayout->addWidget(levelAdjustmentWidget);
    levelsPresetLine = line(c, "levelsPresetLine", hboxLayout, 22);

    whWidget = rowWidget(c, "whWidget", "hboxLayout1", &hboxLayout1);
    wLabel = label(whWidget, "wLabel", hboxLayout1, true);
    hLabel = label(whWidget, "hLabel", hboxLayout1, true);
    hboxLayout->addWidget(whWidget);
    whLine = line(c, "whLine", hboxLayout, 22);

    rgbWidget = rowWidget(c, "rgbWidget", "hboxLayout2", &hboxLayout2);
    rLabel = label(rgbWidget, "rLabel", hboxLayout2, true);
    gLabel = label(rgbWidget, "gLabel", hboxLayout2, true);
    bLabel = label(rgbWidget, "bLabel", hboxLayout2, true);
    hboxLayout->addWidget(rgbWidget);
    sizeLeftLine = line(c, "sizeLeftLine", hboxLayout, 22);

    sizeWidget = rowWidget(c, "sizeWidget", "hboxLayout3", &hboxLayout3);
    sizeLabel = label(sizeWidget, "sizeLabel", hboxLayout3, false);
    hboxLayout->addWidget(sizeWidget);
    sizeLine = line(c, "sizeLine", hboxLayout, 23);

    isoWidget = rowWidget(c, "isoWidget", "hboxLayout4", &hboxLayout4);
    isoLabel = label(isoWidget, "isoLabel", hboxLayout4, false);
    hboxLayout->addWidget(isoWidget);
    isoLine = line(c, "isoLine", hboxLayout, 0);

    imageInfoButton = toolButton("imageInfoButton", "InfoWhite.png", false);
    infoButtonWidget = holder(c, "infoButtonWidget", hboxLayout, imageInfoButton);
    // The stretch takes the spare width and keeps the controls packed at the left when some are
    // hidden.
    hboxLayout->addStretch(1);

    // Comes last because it writes through the pointers of the widgets created above.
    retranslateUi(form);
}

// The size text is a placeholder that onImageChanged overwrites before showing the label. The
// prefixes "W:" to "B:" stand alone until updateCoordsOrSize puts values after them.
void ViewerToolbar::retranslateUi(QWidget* form) {
    form->setWindowTitle(text("Form"));
    zoomButton->setToolTip(text("Adjust zoom level of image viewer"));
    zoomButton->setText(text("100%"));
    viewerModeButton->setToolTip(text("Adjust image viewer mode"));
    viewerModeButton->setText(text("Normal"));
    dragButton->setToolTip(text("Toggle Viewer Panning Mode\n\nAlternatively press and hold Space Bar while dragging, "
                                "use the middle mouse button or Ctrl+D shortcut."));
    dragButton->setText(text("..."));
    alphaButton->setToolTip(text("Toggle Viewer Alpha Channel"));
    alphaButton->setText(text("..."));
    levelAdjustmentSlider->setToolTip(text("Adjust viewer brightness"));
    resetLevelAdjustmentButton->setToolTip(text("Reset viewer brightness"));
    whWidget->setToolTip(text("Width and Height of selected image area (when selection is present)"));
    wLabel->setText(text("W:"));
    hLabel->setText(text("H:"));
    rgbWidget->setToolTip(text("R, G, and B values of image pixel pointed by mouse pointer"));
    rLabel->setText(text("R:"));
    gLabel->setText(text("G:"));
    bLabel->setText(text("B:"));
    sizeLabel->setToolTip(text("Image size in pixels, bitdepth (bits per channel), channels"));
    sizeLabel->setText(text("Two fields: 99999x99999, 8 bits/channel"));
    isoLabel->setToolTip(text("Image ISO rate"));
    isoLabel->setText(text("ISO: 200"));
    imageInfoButton->setToolTip(text("Additional information about image"));
    imageInfoButton->setText(text("..."));
}

}  // namespace Ui

namespace brelka {
namespace {

QString toolbarText(const char* source) { return QCoreApplication::translate("ViewerToolbar", source); }

// Turns an image's depth code into bits per channel; code 0 and any code not listed count as 8.
int bitsOf(int bitDepthCode) {
    switch (bitDepthCode) {
    case 1: return 16;
    case 2: return 32;
    default: return 8;
    }
}

// The text with every digit drawn as "8", so that a label sized for it never jumps.
QString widestDigits(QString text) {
    // "Frame: 1920x1080, 16-bit RGB" becomes "Frame: 8888x8888, 88-bit RGB". The number of digits
    // is kept, so a longer number needs a new measurement.
    for (QChar& ch : text) {
        if (ch.isDigit()) ch = QLatin1Char('8');
    }
    return text;
}

}  // namespace

ViewerToolbar::ViewerToolbar(QWidget* parent) : QWidget(parent), DPICapable(this) {
    setupUi(this);

    // The zoom menu: the levels come from the page; column 1 holds "Zoom to Fit".
    ActionsMenu* zoomMenu = zoomButton->actionsMenu();
    zoomMenu->addGroup(kZoomLevelColumn, true);
    zoomMenu->addGroup(kZoomCommandColumn, false);
    // Has to exist before the first addZoomLevel call, which passes this action along with each
    // level.
    zoomToFitAction = zoomButton->addCodedAction(nullptr, 0, toolbarText("Zoom to Fit"), QString(), true, false,
                                                 QString(), kZoomCommandColumn);
    // The holder grows from 54 to 58 pixels and the button from 53 to 57, so the button still fits
    // inside its holder.
    zoomButtonWidget->setFixedWidth(zoomButtonWidget->width() + 4);
    zoomButton->setFixedWidth(zoomButton->width() + 4);
    zoomButton->setTextSuffix(QStringLiteral(" "));

    // The viewer-mode menu: the modes in three sections, the layouts under "Viewer Split".
    ActionsMenu* modeMenu = viewerModeButton->actionsMenu();
    modeMenu->addGroup(kModeColumn, true);
    struct Section {
        int first;
        int last;
        const char* title;
    };
    // Both ends of a section are inclusive and the loop steps by one, so the sections rely on
    // consecutive enum values: 0 to 1, 2 to 3 and 4 to 6. A mode outside these ranges would get no
    // menu entry.
    const Section sections[] = {{ModeNormal, ChannelYCrCbLowSum, QT_TRANSLATE_NOOP("ViewerToolbar", "Primary Modes")},
                                {ChannelRGB, ChannelYCrCb, QT_TRANSLATE_NOOP("ViewerToolbar", "Channel Components")},
                                {ChannelYFreq, ChannelCbFreq, QT_TRANSLATE_NOOP("ViewerToolbar", "Frequency Components")}};
    for (int s = 0; s < 3; ++s) {
        modeMenu->setSectionTitle(kModeColumn, s, toolbarText(sections[s].title));
        for (int mode = sections[s].first; mode <= sections[s].last; ++mode) {
            // Modes are appended in rising order from 0, so an action's position in modeItems_
            // equals its mode code.
            modeItems_.append(viewerModeButton->addCodedAction(
                nullptr, mode, viewerModeLongName(mode), QString(), false, false,
                viewerModeIconName(mode) + QStringLiteral(".png"), kModeColumn, s, viewerModeShortName(mode)));
        }
    }
    modeMenu->addGroup(kLayoutColumn, true);
    modeMenu->setSectionTitle(kLayoutColumn, 0, toolbarText("Viewer Split"));
    for (int layout = 0; layout < kViewerLayoutCount; ++layout) {
        // The icon name is built from the short layout name, for example "Mode" + "1+3b" + ".png",
        // so changing that name also changes which icon is looked up.
        layoutItems_.append(viewerModeButton->addCodedAction(
            nullptr, layout, viewerLayoutLongName(layout), QString(), false, false,
            QStringLiteral("Mode") + viewerLayoutShortName(layout) + QStringLiteral(".png"), kLayoutColumn, 0));
    }
    // The starting mode and layout are chosen before currentChanged is connected below, so
    // viewerModeChanged is not emitted for them.
    ++viewerModeButton->signalLock;
    viewerModeButton->setCurrentActionCode(ModeNormal, kModeColumn);
    viewerModeButton->setCurrentActionCode(OnePlusThreeBottom, kLayoutColumn);
    --viewerModeButton->signalLock;

    // Only the level column leads to setZoomIndex. "Zoom to Fit" sits in the other column and
    // reports through its own triggered signal, so its code 0 is not mistaken for a zoom level.
    connect(zoomButton, &MenuButton::currentChanged, this, [this](int code, int column) {
        if (column == kZoomLevelColumn) setZoomIndex(code);
    });
    // Releasing the button asks for the focus to go back to the viewer area; the mode button does
    // the same below.
    connect(zoomButton, &QAbstractButton::released, this, &ViewerToolbar::needToSetFocusOnViewerArea);
    connect(zoomToFitAction, &QAction::triggered, this, &ViewerToolbar::zoomToFitTriggered);
    connect(viewerModeButton, &MenuButton::currentChanged, this, &ViewerToolbar::onViewerModeCurrentChanged);
    connect(viewerModeButton, &QAbstractButton::released, this, &ViewerToolbar::needToSetFocusOnViewerArea);
    connect(dragButton, &QAbstractButton::toggled, this, &ViewerToolbar::onDragButtonToggled);
    connect(alphaButton, &QAbstractButton::toggled, this, &ViewerToolbar::alphaModeChanged);
    // The signal's second argument is dropped; setLevelAdjustment needs just the value.
    connect(levelAdjustmentSlider, &PreciseSlider::preciseValueChanged, this,
            [this](int value, int) { setLevelAdjustment(value); });
    connect(resetLevelAdjustmentButton, &QAbstractButton::clicked, this,
            &ViewerToolbar::onResetLevelAdjustmentButtonClicked);
    connect(imageInfoButton, &QAbstractButton::clicked, this, &ViewerToolbar::onImageInfoButtonClicked);

    // Brings the bar to its state for the current image; while there is none, the controls stay
    // hidden.
    onImageChanged();
}

ViewerToolbar::~ViewerToolbar() = default;

void ViewerToolbar::updateDPI() {
    DPICapable::updateDPI();
    // Runs after the base's update so that the label widths are measured again with the font then
    // in force.
    onImageChanged();
}

// Call this once, after `editor` is set: with a null editor it connects nothing, and a second call
// would connect every slot twice. It does not refresh the bar itself; that waits for the next
// signal.
void ViewerToolbar::attachToEditor() {
    if (editor == nullptr) return;
    connect(editor, &BaseFiltrationTaskEditorForm::srcImageChanged, this, &ViewerToolbar::onSrcImageChanged);
    connect(editor, &BaseFiltrationTaskEditorForm::taskChanged, this, &ViewerToolbar::onTaskChanged);
    connect(editor, &BaseFiltrationTaskEditorForm::afterTaskChanged, this, &ViewerToolbar::onAfterTaskChanged);
    connect(editor, &BaseFiltrationTaskEditorForm::editorModeChanged, this, &ViewerToolbar::onEditorModeChanged);
}

QString ViewerToolbar::zoomLevelText(double factor) {
    // Half away from zero, then one decimal.
    return QString::asprintf("%g%%", std::round(factor * 1000.0) / 10.0);
}

void ViewerToolbar::addZoomLevel(int code, double factor) {
    // The comparison is exact, so just a factor of precisely 1.0 sets the two flags.
    const bool unit = factor == 1.0;
    zoomButton->addCodedAction(zoomToFitAction, code, zoomLevelText(factor), QString(), unit, unit, QString(),
                               kZoomLevelColumn);
}

void ViewerToolbar::setViewerModeItemsVisible(const QList<int>& modes, bool visible) {
    QList<ActionsMenu::CodeInGroup> items;
    for (int mode : modes) items.append({mode, kModeColumn});
    viewerModeButton->setActionsVisible(items, visible);
}

// An unknown column gives an empty list. The actions themselves are shared with the menu, not
// copied.
QList<QAction*> ViewerToolbar::viewerModeColumnItems(int column) const {
    return column == kLayoutColumn ? layoutItems_ : column == kModeColumn ? modeItems_ : QList<QAction*>();
}

void ViewerToolbar::setLayoutColumnEnabled(bool enabled) { viewerModeButton->setGroupEnabled(kLayoutColumn, enabled); }

void ViewerToolbar::setViewerModeButtonEnabled(bool enabled) { viewerModeButton->setEnabled(enabled); }

// ---- slots -----------------------------------------------------------------------------------------

void ViewerToolbar::setZoomIndex(int index) {
    // The raised lock marks the change as made by code, so that it does not come back through
    // currentChanged into this slot. The signal below goes out even for an unchanged index, so a
    // receiver that calls back here must compare first.
    ++zoomButton->signalLock;
    zoomButton->setCurrentActionCode(index, kZoomLevelColumn);
    --zoomButton->signalLock;
    emit zoomIndexChanged(index);
}

// Both columns are set before the single signal goes out, so receivers find the menu already
// showing the pair they are given.
void ViewerToolbar::setViewerMode(int viewerMode, int viewerLayout) {
    ++viewerModeButton->signalLock;
    viewerModeButton->setCurrentActionCode(viewerMode, kModeColumn);
    viewerModeButton->setCurrentActionCode(viewerLayout, kLayoutColumn);
    --viewerModeButton->signalLock;
    emit viewerModeChanged(viewerMode, viewerLayout);
}

// A click changes one column, but receivers need both, so the pair is read back from the button.
// Picking "2 x 2" while YCrCb is current leads to setViewerMode(3, 0).
void ViewerToolbar::onViewerModeCurrentChanged() {
    setViewerMode(viewerModeButton->currentActionCode(kModeColumn), viewerModeButton->currentActionCode(kLayoutColumn));
}

void ViewerToolbar::setLevelAdjustment(int value) {
    // When the slider itself is the source, the values already match and this is skipped. For a
    // reset or an outside call the slider is moved with its signals blocked, as
    // preciseValueChanged would otherwise enter this slot again and emit twice.
    if (levelAdjustmentSlider->preciseValue() != value) {
        const QSignalBlocker blocker(levelAdjustmentSlider);
        levelAdjustmentSlider->setPreciseValue(value);
    }
    setToolbarIcon(resetLevelAdjustmentButton,
                  value == kNeutralLevel ? QStringLiteral("Brightness.png") : QStringLiteral("BrightnessAdjusted.png"));
    emit levelAdjustmentChanged(value);
}

void ViewerToolbar::onResetLevelAdjustmentButtonClicked() { setLevelAdjustment(kNeutralLevel); }

// Reached by clicks and by setPanningMode alike, which keeps the icon and the outgoing signal in
// one place.
void ViewerToolbar::onDragButtonToggled(bool checked) {
    setToolbarIcon(dragButton, checked ? QStringLiteral("PanDown.png") : QStringLiteral("Pan.png"));
    emit panningModeChanged(checked);
}

// Goes through the button, whose toggled signal fires only on a real change; setting the present
// state again emits nothing. setAlphaMode works the same way.
void ViewerToolbar::setPanningMode(bool on) { dragButton->setChecked(on); }

void ViewerToolbar::setAlphaMode(bool on) { alphaButton->setChecked(on); }

// Shows the information on a click by sending the button a forced tooltip event at the cursor, in
// local and global coordinates. sendEvent delivers before it returns, so the event can live on the
// stack.
void ViewerToolbar::onImageInfoButtonClicked() {
    const QPoint global = QCursor::pos();
    ZkForceToolTipEvent event(imageInfoButton->mapFromGlobal(global), global);
    QApplication::sendEvent(imageInfoButton, &event);
}

// The result may be null, or an image that is not allocated, so callers test for both where they
// need pixel data. It is fetched anew each time and not stored, since the task can replace its
// image.
const Image* ViewerToolbar::currentImage() const {
    if (editor == nullptr || editor->task() == nullptr) return nullptr;
    return editor->task()->workingImage();
}

// The alpha toggle is left out of setImageControlsVisible: it depends on the image having a fourth
// plane, and onImageChanged does not touch it.
void ViewerToolbar::showAlphaToggleFor(const Image* image) {
    alphaButtonWidget->setVisible(image != nullptr && image->hasFourthPlane());
}

void ViewerToolbar::onTaskChanged(ZkTask* oldTask, ZkTask* newTask) {
    // The facts are those of the task's working frame and its format.
    for (auto signal : {&ZkTask::workingImageChanged, &ZkTask::videoFramesChanged, &ZkTask::scanTypeChanged,
                        &ZkTask::gammaChanged}) {
        // Without the disconnect, a task that is no longer shown would go on refreshing the bar.
        // The braced list deduces one type, so a signal with other parameters needs its own
        // connect.
        if (oldTask != nullptr) disconnect(oldTask, signal, this, &ViewerToolbar::onImageChanged);
        if (newTask != nullptr) connect(newTask, signal, this, &ViewerToolbar::onImageChanged);
    }
    // Takes the image from newTask instead of asking the editor, so it does not depend on when the
    // editor's task() changes. The read-outs follow in onAfterTaskChanged.
    showAlphaToggleFor(newTask != nullptr ? newTask->workingImage() : nullptr);
}

void ViewerToolbar::onSrcImageChanged(bool mainImageChanged) {
    // Other source image changes leave the alpha toggle as it is; the read-outs are refreshed
    // either way.
    if (mainImageChanged) showAlphaToggleFor(currentImage());
    onImageChanged();
}

void ViewerToolbar::onAfterTaskChanged() { onImageChanged(); }

// Applies the same test as onImageChanged, but to the mode button alone, so a mode change does not
// bring it up without an allocated image.
void ViewerToolbar::onEditorModeChanged() {
    const Image* image = currentImage();
    viewerModeWidget->setVisible(image != nullptr && image->allocated());
}

void ViewerToolbar::setImageControlsVisible(bool visible) {
    // The casts are needed because a braced list must hold one type, and the lines are QFrame
    // pointers among QWidget pointers.
    for (QWidget* widget : {zoomButtonWidget, dragButtonWidget, levelAdjustmentWidget, whWidget, rgbWidget, sizeWidget,
                            static_cast<QWidget*>(buttonsLine), static_cast<QWidget*>(levelsPresetLine),
                            static_cast<QWidget*>(whLine), static_cast<QWidget*>(sizeLeftLine), viewerModeWidget}) {
        widget->setVisible(visible);
    }
}

// Fixed widths keep the row from shifting as the numbers change. They leave room for four digits,
// and for two decimals in the colour values; the extra 4 pixels separate a label from its
// neighbour, so the last of each group gets none.
void ViewerToolbar::fixReadOutWidths() {
    const QFontMetrics metrics(font());
    const auto fit = [&metrics](QLabel* label, const char* widest, int extra) {
        label->setFixedWidth(metrics.horizontalAdvance(QLatin1String(widest)) + extra);
    };
    fit(wLabel, "W:8888", 4);
    fit(hLabel, "H:8888", 0);
    fit(rLabel, "R:8888.88", 4);
    fit(gLabel, "G:8888.88", 4);
    fit(bLabel, "B:8888.88", 0);
}

// Everything is hidden first, so the early return for a missing or unallocated image leaves no
// stale read-outs. The controls come back only at the end, when widths and text are set.
void ViewerToolbar::onImageChanged() {
    setImageControlsVisible(false);
    for (QWidget* widget : {static_cast<QWidget*>(sizeLine), isoWidget, static_cast<QWidget*>(isoLine), infoButtonWidget}) {
        widget->hide();
    }
    const Image* image = currentImage();
    if (image == nullptr || !image->allocated()) return;

    fixReadOutWidths();
    // The label is measured for the deeper of the working and the central frame. With codes 0 and
    // 1 it gets room for "88-bit" while the text says "8-bit", so a later 16-bit read-out still
    // fits. `editor` and its task are not null here, or currentImage would have returned null.
    int depthCode = int(image->bitDepth());
    if (const Image* central = editor->task()->videoFrame(ZkTask::kCentralFrame)) {
        depthCode = std::max(depthCode, int(central->bitDepth()));
    }
    const QString widest = widestDigits(
        sizeLineText(image->width(), image->height(), image->field(), depthCode, image->mono()));
    sizeLabel->setFixedWidth(QFontMetrics(sizeLabel->font()).horizontalAdvance(widest) + 2);
    sizeLabel->setText(
        sizeLineText(image->width(), image->height(), image->field(), int(image->bitDepth()), image->mono()));
    setImageControlsVisible(true);
}

// Separated fields share one image, so its height is halved: 1920 by 1080 in RGB at code 0 reads
// "Fields: 1920x540x2, 8-bit RGB". A single field is shown with its height as given.
QString ViewerToolbar::sizeLineText(int64_t width, int64_t height, ImageField field, int bitDepthCode, bool mono) {
    QString prefix;
    QString size;
    switch (field) {
    case ImageField::Upper:
    case ImageField::Lower:
        prefix = toolbarText("Field");
        size = QStringLiteral("%1x%2").arg(width).arg(height);
        break;
    case ImageField::Separated:
        prefix = toolbarText("Fields");
        size = QStringLiteral("%1x%2x2").arg(width).arg(height / 2);
        break;
    default:
        prefix = toolbarText("Frame");
        size = QStringLiteral("%1x%2").arg(width).arg(height);
        break;
    }
    return prefix + QStringLiteral(": ") + size + QStringLiteral(", ") + QString::number(bitsOf(bitDepthCode)) +
           QStringLiteral("-bit ") + (mono ? toolbarText("Grayscale") : toolbarText("RGB"));
}

QString ViewerToolbar::readOutValue(float value) {
    // Rounds down to two decimals, so 12.349 reads "12.34" and -0.005 reads "-0.01". The 'g'
    // format drops trailing zeros and keeps six significant digits, so 128 stays "128".
    return QString::number(std::floor(double(value) * 100.0) / 100.0, 'g', 6);
}

void ViewerToolbar::updateCoordsOrSize(Bool, QPoint coords, QSize size, float red, float green, float blue,
                                       float alpha, QSize picSize, int bitDepth) {
    // The point (-1, -1) stands for no pixel. With the alpha view on, a fully transparent pixel
    // also leaves the three colour values blank.
    const bool noPixel = coords == QPoint(-1, -1) || (alphaButton->isChecked() && alpha == 0.0f);
    rLabel->setText(toolbarText("R:") + (noPixel ? QString() : readOutValue(red)));
    gLabel->setText(toolbarText("G:") + (noPixel ? QString() : readOutValue(green)));
    bLabel->setText(toolbarText("B:") + (noPixel ? QString() : readOutValue(blue)));
    // No selection comes as a zero (or invalid) size.
    const bool hasSize = !size.isEmpty();
    wLabel->setText(toolbarText("W:") + (hasSize ? QString::number(size.width()) : QString()));
    hLabel->setText(toolbarText("H:") + (hasSize ? QString::number(size.height()) : QString()));

    const Image* image = currentImage();
    const ImageField field = image != nullptr ? image->field() : ImageField::Whole;
    const bool mono = image != nullptr && image->mono();
    // Size and depth come from the caller, while field and colour kind come from the working
    // image, with a whole RGB frame assumed if there is none.
    const QString line = sizeLineText(picSize.width(), picSize.height(), field, bitDepth, mono);
    // Written only when it differs, so repeated calls for the same picture leave the label alone.
    if (line != sizeLabel->text()) sizeLabel->setText(line);
}

}  // namespace brelka
