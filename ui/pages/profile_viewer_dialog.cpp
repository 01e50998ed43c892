/*
 * Builds and fills a dialog that shows one noise profile: its main sample as an image, and its
 * quality, clipping, uniformity, noise levels and fine-tuning completeness as text and bar graphs.
 * setupUi creates the widget tree and ends with retranslateUi for the texts; the constructor then
 * adjusts the layout and calls updateControls, which writes the figures. The base radio button
 * calls updateControls again on a change. updateControls gets its profile from shownProfile,
 * either the task's own or a tuned copy built on first use and kept. The view draws from
 * sampleImage_, so it is detached before that image is rewritten, released or destroyed.
 */
#include "ui/pages/profile_viewer_dialog.h"

#include "app/user_guide_opener.h"
#include "engine/profile/building/profile_analysis.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/building/sample_area.h"
#include "engine/profile/colour_model_table.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/zk_task.h"
#include "host/user_guide.h"
#include "ui/common/dialog_placement.h"
#include "ui/pages/noise_level_display.h"
#include "ui/widgets/controls/flat_group_box.h"
#include "ui/widgets/controls/histogram_widget.h"
#include "ui/widgets/style/theme_colors.h"
#include "ui/widgets/views/zoom_view.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

// Supplies the "profileViewerDialog" translation context to code outside a QObject class, which
// has no tr of its own: the form class and the helpers below.
QString tr(const char* text) { return QCoreApplication::translate("profileViewerDialog", text); }

// Looks up the sentence and the two direction lines as separate texts, so the lines shared by all
// the level tool tips need one translation. The second text brings its own leading line break.
QString withDirectionLines(const char* text) {
    return tr(text) + tr("\n- higher values -> more image elements are considered noise\n"
                         "- lower values  -> fewer image elements are considered noise");
}

// round(100 x value) with halves upward, followed by "%".
QString percentText(double value) {
    // Adding 0.5 before floor sends halves towards positive infinity: 0.125 gives 12.5, then 13.0,
    // so "13%", while -0.125 gives -12.0, so "-12%". The scaled value must fit a long long;
    // converting NaN or infinity is undefined.
    return QString::number(static_cast<long long>(std::floor(100.0 * value + 0.5))) + QStringLiteral("%");
}

// Returns a changed copy of the widget's current font and leaves the widget alone; the caller has
// to pass the result to setFont.
QFont weighted(const QWidget* widget, bool bold) {
    QFont font = widget->font();
    font.setBold(bold);
    return font;
}

// The bold font set for the title also reaches the child widgets, because Qt passes fonts down the
// parent chain. That is why setupUi gives the content widgets inside these boxes a non-bold font
// again.
QGroupBox* boldGroupBox(QWidget* parent, const char* name) {
    auto* box = new QGroupBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(weighted(box, true));
    return box;
}

// Hands back the same pointer with its own type, so that a widget can be created, named and stored
// in one expression. It takes no ownership; the Qt parent given to the constructor keeps that.
template <typename T>
T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// One row of caption, value and bar graph in a figures grid.
void addLevelRow(QGridLayout* grid, QWidget* parent, int row, const char* caption, const char* value,
                 const char* graph, QLabel** captionOut, QLabel** valueOut, HistogramWidget** graphOut) {
    *captionOut = named(new QLabel(parent), caption);
    *valueOut = named(new QLabel(parent), value);
    (*valueOut)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    *graphOut = named(new HistogramWidget(parent), graph);
    (*graphOut)->setFixedSize(70, 17);
    // The fixed columns 0, 1 and 2 make captions, values and graphs line up across the rows of one
    // grid. The parent passed in should be the widget that carries the grid, as in the calls
    // below.
    grid->addWidget(*captionOut, row, 0);
    grid->addWidget(*valueOut, row, 1);
    grid->addWidget(*graphOut, row, 2);
}

// A flat group holding a grid of level rows: group -> horizontal layout -> widget -> grid.
QGridLayout* levelGroup(QWidget* parent, QVBoxLayout* into, const char* groupName, const char* layoutName,
                        const char* widgetName, FlatGroupBox** groupOut, QWidget** widgetOut) {
    // The group is created inside a bold group box, so its font is set back to non-bold, which its
    // rows then inherit.
    auto* group = named(new FlatGroupBox(parent), groupName);
    group->setFont(weighted(group, false));
    auto* layout = named(new QHBoxLayout(group), layoutName);
    layout->setContentsMargins(12, 6, 4, 0);
    auto* widget = named(new QWidget(group), widgetName);
    auto* grid = new QGridLayout(widget);
    // The grid's name is derived from its widget's: "channelWidget" gives "channelWidgetLayout".
    grid->setObjectName(QString::fromLatin1(widgetName) + QStringLiteral("Layout"));
    grid->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    into->addWidget(group);
    *groupOut = group;
    *widgetOut = widget;
    // The caller fills this grid through addLevelRow, with the widget returned in widgetOut as the
    // parent of the rows.
    return grid;
}

// Changes the top margin relative to its present value and keeps the other three; a negative delta
// lowers it. Calling it twice on a layout adds up.
void raiseTopMargin(QLayout* layout, int delta) {
    QMargins m = layout->contentsMargins();
    m.setTop(m.top() + delta);
    layout->setContentsMargins(m);
}

}  // namespace

// Creates the widgets from the outside in, as each needs its parent first: three columns side by
// side in contentWidget (metadata, sample, figures) and the button box below them. Widgets and
// layouts belong to their Qt parents, so the member pointers are plain references that nothing
// here deletes. Run it once per dialog, before any other use of the members.
void Ui_profileViewerDialog::setupUi(QDialog* dialog) {
    // A name the caller has already set is kept.
    if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("profileViewerDialog"));
    // Constructing a layout with a widget installs it there, so the constructor's later layout()
    // call returns this one.
    verticalLayout = named(new QVBoxLayout(dialog), "verticalLayout");
    contentWidget = named(new QWidget(dialog), "contentWidget");
    horizontalLayout = named(new QHBoxLayout(contentWidget), "horizontalLayout");
    horizontalLayout->setContentsMargins(0, 0, 0, 0);

    // Metadata column.
    metadataWidget = named(new QWidget(contentWidget), "metadataWidget");
    verticalLayout_8 = named(new QVBoxLayout(metadataWidget), "verticalLayout_8");
    exifGroupBox = boldGroupBox(metadataWidget, "exifGroupBox");
    verticalLayout_7 = named(new QVBoxLayout(exifGroupBox), "verticalLayout_7");
    verticalLayout_7->setContentsMargins(7, 0, 6, 4);
    exifEdit = named(new QPlainTextEdit(exifGroupBox), "exifEdit");
    // Undoes the bold font inherited from the group box; the wrapper widgets further down do the
    // same.
    exifEdit->setFont(weighted(exifEdit, false));
    exifEdit->setReadOnly(true);
    exifEdit->setMinimumWidth(280);
    verticalLayout_7->addWidget(exifEdit);
    verticalLayout_8->addWidget(exifGroupBox);
    horizontalLayout->addWidget(metadataWidget);

    // Sample column.
    leftWidget = named(new QWidget(contentWidget), "leftWidget");
    leftWidget->setMinimumWidth(345);
    verticalLayout_5 = named(new QVBoxLayout(leftWidget), "verticalLayout_5");
    noiseSampleGroupBox = boldGroupBox(leftWidget, "noiseSampleGroupBox");
    verticalLayout_2 = named(new QVBoxLayout(noiseSampleGroupBox), "verticalLayout_2");
    verticalLayout_2->setContentsMargins(7, 0, 6, 4);
    noiseSampleWrapperWidget = named(new QWidget(noiseSampleGroupBox), "noiseSampleWrapperWidget");
    noiseSampleWrapperWidget->setFont(weighted(noiseSampleWrapperWidget, false));
    horizontalLayout_3 = named(new QHBoxLayout(noiseSampleWrapperWidget), "horizontalLayout_3");
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    noiseSampleWrapperFrame = named(new QFrame(noiseSampleWrapperWidget), "noiseSampleWrapperFrame");
    noiseSampleWrapperFrame->setFrameShape(QFrame::Box);
    noiseSampleWrapperFrame->setFrameShadow(QFrame::Sunken);
    noiseSampleWrapperFrame->setMinimumSize(330, 330);
    horizontalLayout_8 = named(new QHBoxLayout(noiseSampleWrapperFrame), "horizontalLayout_8");
    horizontalLayout_8->setContentsMargins(2, 2, 2, 2);
    noiseSampleView = named(new ZoomView(noiseSampleWrapperFrame, Int(-1), false, false), "noiseSampleView");
    // 326 plus the surrounding layout's margin of 2 on either side gives 330, the minimum side of
    // the frame.
    noiseSampleView->setFixedSize(326, 326);
    noiseSampleView->setFrameShape(QFrame::NoFrame);
    horizontalLayout_8->addWidget(noiseSampleView);
    horizontalLayout_3->addWidget(noiseSampleWrapperFrame);
    verticalLayout_2->addWidget(noiseSampleWrapperWidget);

    // Holds the clipping row, not uniformity figures; those go into uniformityWidget below.
    uniformityWidget_2 = named(new QWidget(noiseSampleGroupBox), "uniformityWidget_2");
    uniformityWidget_2->setFont(weighted(uniformityWidget_2, false));
    gridLayout_7 = named(new QGridLayout(uniformityWidget_2), "gridLayout_7");
    gridLayout_7->setContentsMargins(0, 6, 0, 6);
    clippingCaptionLabel = named(new QLabel(uniformityWidget_2), "clippingCaptionLabel");
    clippingCaptionLabel->setFixedWidth(80);
    clippingLabel = named(new QLabel(uniformityWidget_2), "clippingLabel");
    gridLayout_7->addWidget(clippingCaptionLabel, 0, 0);
    gridLayout_7->addWidget(clippingLabel, 0, 1);
    verticalLayout_2->addWidget(uniformityWidget_2);

    uniformityWidget = named(new QWidget(noiseSampleGroupBox), "uniformityWidget");
    uniformityWidget->setFont(weighted(uniformityWidget, false));
    gridLayout_2 = named(new QGridLayout(uniformityWidget), "gridLayout_2");
    gridLayout_2->setVerticalSpacing(4);
    gridLayout_2->setContentsMargins(0, 6, 0, 6);
    uniformityCaptionLabel = named(new QLabel(uniformityWidget), "uniformityCaptionLabel");
    // The same width of 80 as the clipping caption: the two captions sit in separate grids, so
    // equal fixed widths are what keeps their neighbours starting at the same place.
    uniformityCaptionLabel->setFixedWidth(80);
    gridLayout_2->addWidget(uniformityCaptionLabel, 0, 0);
    // Addresses of the member pointers, so that the loop can store the new labels in the members
    // themselves. The row order Y, Cr, Cb must match the order in which updateControls writes the
    // uniformity figures.
    QLabel** captions[3] = {&uniformityYCaptionLabel, &uniformityCrCaptionLabel, &uniformityCbCaptionLabel};
    QLabel** dashes[3] = {&dashLabel0, &dashLabel1, &dashLabel2};
    QLabel** values[3] = {&uniformityYLabel, &uniformityCrLabel, &uniformityCbLabel};
    static constexpr const char* kCaptionNames[3] = {"uniformityYCaptionLabel", "uniformityCrCaptionLabel",
                                                     "uniformityCbCaptionLabel"};
    static constexpr const char* kDashNames[3] = {"dashLabel0", "dashLabel1", "dashLabel2"};
    static constexpr const char* kValueNames[3] = {"uniformityYLabel", "uniformityCrLabel", "uniformityCbLabel"};
    for (int row = 0; row < 3; ++row) {
        *captions[row] = named(new QLabel(uniformityWidget), kCaptionNames[row]);
        *dashes[row] = named(new QLabel(uniformityWidget), kDashNames[row]);
        (*dashes[row])->setFixedWidth(16);
        (*dashes[row])->setAlignment(Qt::AlignCenter);
        *values[row] = named(new QLabel(uniformityWidget), kValueNames[row]);
        (*values[row])->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        gridLayout_2->addWidget(*captions[row], row, 1);
        gridLayout_2->addWidget(*dashes[row], row, 2);
        gridLayout_2->addWidget(*values[row], row, 3);
    }
    // Two empty widgets occupy column 0 below the "Uniformity" caption, next to the second and
    // third rows.
    widget_3 = named(new QWidget(uniformityWidget), "widget_3");
    widget_2 = named(new QWidget(uniformityWidget), "widget_2");
    gridLayout_2->addWidget(widget_3, 1, 0);
    gridLayout_2->addWidget(widget_2, 2, 0);
    verticalLayout_2->addWidget(uniformityWidget);
    verticalLayout_5->addWidget(noiseSampleGroupBox);
    horizontalLayout->addWidget(leftWidget);

    // Figures column.
    rightWidget = named(new QWidget(contentWidget), "rightWidget");
    rightWidget->setMinimumWidth(288);
    verticalLayout_3 = named(new QVBoxLayout(rightWidget), "verticalLayout_3");
    qualityGroupBox = boldGroupBox(rightWidget, "qualityGroupBox");
    horizontalLayout_2 = named(new QHBoxLayout(qualityGroupBox), "horizontalLayout_2");
    {
        // Fixes just the top and bottom margins; left and right stay as the style supplies them.
        const QMargins m = horizontalLayout_2->contentsMargins();
        horizontalLayout_2->setContentsMargins(m.left(), 5, m.right(), 8);
    }
    profileQualityLabel = named(new QLabel(qualityGroupBox), "profileQualityLabel");
    profileQualityLabel->setFont(weighted(profileQualityLabel, true));
    profileQualityLabel->setAlignment(Qt::AlignCenter);
    horizontalLayout_2->addWidget(profileQualityLabel);
    verticalLayout_3->addWidget(qualityGroupBox);

    noiseLevelsGroupBox = boldGroupBox(rightWidget, "noiseLevelsGroupBox");
    verticalLayout_4 = named(new QVBoxLayout(noiseLevelsGroupBox), "verticalLayout_4");
    verticalLayout_4->setContentsMargins(4, 8, 4, 8);
    profileTypeWidget = named(new QWidget(noiseLevelsGroupBox), "profileTypeWidget");
    profileTypeWidget->setFont(weighted(profileTypeWidget, false));
    horizontalLayout_9 = named(new QHBoxLayout(profileTypeWidget), "horizontalLayout_9");
    horizontalLayout_9->setContentsMargins(12, 0, 4, 0);
    // The two radio buttons share a parent, which makes them exclude each other. Base is checked
    // here, before the constructor connects its toggled signal, so this call triggers no update.
    profileTypeBaseRadioButton = named(new QRadioButton(profileTypeWidget), "profileTypeBaseRadioButton");
    profileTypeBaseRadioButton->setChecked(true);
    profileTypeActualRadioButton = named(new QRadioButton(profileTypeWidget), "profileTypeActualRadioButton");
    horizontalLayout_9->addWidget(profileTypeBaseRadioButton);
    horizontalLayout_9->addWidget(profileTypeActualRadioButton);
    verticalLayout_4->addWidget(profileTypeWidget);

    // The variable grid is reused for three groups in turn; each batch of addLevelRow calls must
    // follow its own levelGroup call and pass the matching widget.
    QGridLayout* grid = levelGroup(noiseLevelsGroupBox, verticalLayout_4, "overallGroupBox", "horizontalLayout_4",
                                   "profileWidget", &overallGroupBox, &profileWidget);
    addLevelRow(grid, profileWidget, 0, "sampleLevelLabel", "sampleLevelValueLabel", "sampleLevelHist",
                &sampleLevelLabel, &sampleLevelValueLabel, &sampleLevelHist);
    addLevelRow(grid, profileWidget, 1, "allLevelLabel", "allLevelValueLabel", "allLevelHist", &allLevelLabel,
                &allLevelValueLabel, &allLevelHist);
    grid = levelGroup(noiseLevelsGroupBox, verticalLayout_4, "channelsGroupBox", "horizontalLayout_5",
                      "channelWidget", &channelsGroupBox, &channelWidget);
    addLevelRow(grid, channelWidget, 0, "xLevelLabel", "xLevelValueLabel", "xLevelHist", &xLevelLabel,
                &xLevelValueLabel, &xLevelHist);
    addLevelRow(grid, channelWidget, 1, "yLevelLabel", "yLevelValueLabel", "yLevelHist", &yLevelLabel,
                &yLevelValueLabel, &yLevelHist);
    addLevelRow(grid, channelWidget, 2, "zLevelLabel", "zLevelValueLabel", "zLevelHist", &zLevelLabel,
                &zLevelValueLabel, &zLevelHist);
    grid = levelGroup(noiseLevelsGroupBox, verticalLayout_4, "frequenciesGroupBox", "horizontalLayout_6",
                      "frequencyWidget", &frequenciesGroupBox, &frequencyWidget);
    // The rows run from high to ultra low, the same order as the frequencies array that
    // updateControls shows.
    addLevelRow(grid, frequencyWidget, 0, "hfLabel", "hfValueLabel", "hfHist", &hfLabel, &hfValueLabel, &hfHist);
    addLevelRow(grid, frequencyWidget, 1, "mfLabel", "mfValueLabel", "mfHist", &mfLabel, &mfValueLabel, &mfHist);
    addLevelRow(grid, frequencyWidget, 2, "lfLabel", "lfValueLabel", "lfHist", &lfLabel, &lfValueLabel, &lfHist);
    addLevelRow(grid, frequencyWidget, 3, "vlfLabel", "vlfValueLabel", "vlfHist", &vlfLabel, &vlfValueLabel,
                &vlfHist);
    addLevelRow(grid, frequencyWidget, 4, "ulfLabel", "ulfValueLabel", "ulfHist", &ulfLabel, &ulfValueLabel,
                &ulfHist);
    verticalLayout_3->addWidget(noiseLevelsGroupBox);

    fineTuningGroupBox = boldGroupBox(rightWidget, "fineTuningGroupBox");
    verticalLayout_6 = named(new QVBoxLayout(fineTuningGroupBox), "verticalLayout_6");
    verticalLayout_6->setContentsMargins(4, 4, 4, 8);
    fineTuningWidget = named(new QWidget(fineTuningGroupBox), "fineTuningWidget");
    fineTuningWidget->setFont(weighted(fineTuningWidget, false));
    fineTuningWidget->setMinimumHeight(20);
    horizontalLayout_10 = named(new QHBoxLayout(fineTuningWidget), "horizontalLayout_10");
    horizontalLayout_10->setContentsMargins(12, 0, 4, 0);
    fineTuningCaptionLabel = named(new QLabel(fineTuningWidget), "fineTuningCaptionLabel");
    fineTuningLabel = named(new QLabel(fineTuningWidget), "fineTuningLabel");
    fineTuningLabel->setFixedHeight(17);
    fineTuningLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // An empty block of 70 x 17, the size of the bar graphs in the rows above. It takes the place
    // of a graph, so that the completeness figure sits in line with the noise level values.
    widget = named(new QWidget(fineTuningWidget), "widget");
    widget->setFixedSize(70, 17);
    horizontalLayout_10->addWidget(fineTuningCaptionLabel);
    horizontalLayout_10->addWidget(fineTuningLabel);
    horizontalLayout_10->addWidget(widget);
    verticalLayout_6->addWidget(fineTuningWidget);
    verticalLayout_3->addWidget(fineTuningGroupBox);
    horizontalLayout->addWidget(rightWidget);
    verticalLayout->addWidget(contentWidget);

    buttonBox = named(new QDialogButtonBox(dialog), "buttonBox");
    buttonBox->setStandardButtons(QDialogButtonBox::Ok);
    buttonBox->setCenterButtons(true);
    verticalLayout->addWidget(buttonBox);

    // Has to come last, as retranslateUi dereferences the widgets created above.
    retranslateUi(dialog);
}

// Sets every fixed text, and also writes figures such as "55%" into the value labels.
// updateControls overwrites those figures when there is a task, so a later call of this method
// must be followed by updateControls, or the dialog shows numbers that do not come from the
// profile.
void Ui_profileViewerDialog::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(tr("Profile Viewer"));
    exifGroupBox->setTitle(tr("Image Metadata"));
    exifEdit->setToolTip(tr("Information about the image used to build this noise profile"));
    noiseSampleGroupBox->setTitle(tr("Main Noise Sample"));
    clippingCaptionLabel->setText(tr("Clipping:"));
    clippingLabel->setText(tr("not detected"));
    uniformityCaptionLabel->setText(tr("Uniformity:   "));
    uniformityYCaptionLabel->setText(tr("Luminance"));
    uniformityCrCaptionLabel->setText(tr("Cr"));
    uniformityCbCaptionLabel->setText(tr("Cb"));
    for (QLabel* dash : {dashLabel0, dashLabel1, dashLabel2}) dash->setText(tr("-"));
    uniformityYLabel->setText(tr("70%"));
    uniformityCrLabel->setText(tr("5%"));
    uniformityCbLabel->setText(tr("100%"));
    qualityGroupBox->setTitle(tr("Overall Profile Quality"));
    profileQualityLabel->setText(tr("50%"));
    profileQualityLabel->setToolTip(
        tr("Estimation of the overall quality of this noise profile\nTo achieve higher quality:\n- use a uniform "
           "image area without any clipping\n- use Fine-Tuning to make analyzis more complete and accurate\n- use "
           "Calibration Target (instead of input image) to build the profile"));
    noiseLevelsGroupBox->setTitle(tr("Noise Levels"));
    noiseLevelsGroupBox->setToolTip(tr("Profile noise levels"));
    profileTypeBaseRadioButton->setText(tr("Base Profile"));
    profileTypeBaseRadioButton->setToolTip(tr("Display values from the base (measured) profile"));
    profileTypeActualRadioButton->setText(tr("Tuned Profile"));
    profileTypeActualRadioButton->setToolTip(tr("Display values from the tuned profile"));
    overallGroupBox->setTitle(tr("  Profile"));
    overallGroupBox->setToolTip(tr("Profile noise levels"));
    sampleLevelLabel->setText(tr("Main Noise Sample"));
    sampleLevelValueLabel->setText(tr("3,95"));
    sampleLevelValueLabel->setToolTip(withDirectionLines("Estimation of the noise level in the main sample"));
    allLevelLabel->setText(tr("Average"));
    allLevelValueLabel->setText(tr("3,75"));
    allLevelValueLabel->setToolTip(withDirectionLines("Estimation of the average noise level"));
    channelsGroupBox->setTitle(tr("  Channel Components"));
    channelsGroupBox->setToolTip(tr("Noise levels in channel components"));
    // These three captions apply until updateControls passes the names from the profile's own
    // colour model to showNoiseLevel.
    xLevelLabel->setText(tr("Luminance"));
    yLevelLabel->setText(tr("Cr"));
    zLevelLabel->setText(tr("Cb"));
    xLevelValueLabel->setText(tr("4,13"));
    yLevelValueLabel->setText(tr("0,00"));
    zLevelValueLabel->setText(tr("0,00"));
    for (QLabel* label : {xLevelValueLabel, yLevelValueLabel, zLevelValueLabel})
        label->setToolTip(withDirectionLines("Estimation of noise level in this channel component"));
    frequenciesGroupBox->setTitle(tr("  Frequency Components"));
    frequenciesGroupBox->setToolTip(tr("Noise levels in frequency components"));
    hfLabel->setText(tr("High"));
    mfLabel->setText(tr("Mid"));
    lfLabel->setText(tr("Low"));
    vlfLabel->setText(tr("Very Low"));
    ulfLabel->setText(tr("Ultra Low"));
    hfValueLabel->setText(tr("6,27"));
    mfValueLabel->setText(tr("0,57"));
    lfValueLabel->setText(tr("0,22"));
    vlfValueLabel->setText(tr("0,09"));
    ulfValueLabel->setText(tr("0,33"));
    hfValueLabel->setToolTip(withDirectionLines("Estimation of noise level in high frequency component"));
    mfValueLabel->setToolTip(withDirectionLines("Estimation of noise level in medium frequency component"));
    lfValueLabel->setToolTip(withDirectionLines("Estimation of noise level in low frequency component"));
    vlfValueLabel->setToolTip(withDirectionLines("Estimation of noise level in very low frequency component"));
    ulfValueLabel->setToolTip(withDirectionLines("Estimation of noise level in ultra low frequency component"));
    fineTuningGroupBox->setTitle(tr("Fine Tuning"));
    fineTuningCaptionLabel->setText(tr("Completeness"));
    fineTuningLabel->setText(tr("55%"));
}

// ---- ProfileViewerDialog -----------------------------------------------------------------

ProfileViewerDialog::ProfileViewerDialog(QWidget* parent, ZkTask* task)
    : QDialog(dialogParent(parent)), DPICapable(this), task_(task) {
    // Creates the widgets that everything below works on, so it stays first.
    setupUi(this);

    // Replaces the name given in setupUi; lookups and style rules that go by object name have to
    // use this one.
    noiseSampleWrapperFrame->setObjectName(QStringLiteral("ProfileSampleViewFrame"));
    // A hidden widget takes no room in its layout, so the dialog shows two columns, sample and
    // figures.
    metadataWidget->hide();

    layout()->setContentsMargins(16, 0, 16, 1);
    layout()->setSpacing(12);
    rightWidget->layout()->setSpacing(0);
    leftWidget->layout()->setSpacing(0);
    // With the margins from setupUi, the top margins become 5 - 2 = 3 for quality, 4 - 3 = 1 for
    // fine tuning and 0 + 8 = 8 for the sample.
    raiseTopMargin(qualityGroupBox->layout(), -2);
    raiseTopMargin(fineTuningGroupBox->layout(), -3);
    raiseTopMargin(noiseSampleGroupBox->layout(), 8);
    noiseSampleGroupBox->layout()->setSpacing(noiseSampleGroupBox->layout()->spacing() + 2);

    // Overrides the centring chosen in setupUi.
    buttonBox->setCenterButtons(false);

    // A null task is accepted: it counts as not generic here, and updateControls returns at once
    // for it. A generic profile offers no choice between base and tuned.
    const bool generic = task_ != nullptr && isGenericProfile(task_->currentProfile().profile);
    if (generic) profileTypeWidget->hide();

    // The toolkit gives every dialog the context-help button; flipping the hint removes it.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) ^ Qt::WindowContextHelpButtonHint);

    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // toggled carries the new state of the base button, which is exactly the baseProfile argument:
    // true shows the base profile, false the tuned one. The two buttons exclude each other, so
    // listening to one of them covers both directions.
    connect(profileTypeBaseRadioButton, &QRadioButton::toggled, this, &ProfileViewerDialog::updateControls);

    // Without a user guide the F1 shortcut is not created at all.
    if (userGuidePresent()) {
        helpShortcut_ = new QShortcut(QKeySequence(QStringLiteral("F1")), this, nullptr, nullptr, Qt::WindowShortcut);
        connect(helpShortcut_, &QShortcut::activated, this, &ProfileViewerDialog::onHelpShortcutActivated);
    }

    setWindowIcon(createIcon(QStringLiteral("Info.png")));

    // The first fill is explicit because no toggled signal has been sent since the connection. For
    // a generic profile the argument is false, so shownProfile takes the tuned path, and with the
    // radio buttons hidden that choice remains.
    updateControls(!generic);
    // Runs after the texts are filled in, so that the size takes them into account.
    adjustSize();
}

// Members such as sampleImage_ are destroyed before the QWidget base deletes the child widgets, so
// the view outlives the image it points to. Detaching it in the body comes before both.
ProfileViewerDialog::~ProfileViewerDialog() {
    // The view draws from the sample image: it lets go of it before the image goes.
    noiseSampleView->setSrcImage(nullptr, nullptr, QRect(), false);
}

// Null until shownProfile(false) has run for the first time. The pointer refers to data held by
// this dialog, so it must not be used after the dialog is gone.
const DeviceNoiseProfile* ProfileViewerDialog::tunedProfile() const { return tuned_ ? &tuned_->tuned : nullptr; }

void ProfileViewerDialog::onHelpShortcutActivated() { openUserGuide(); }

// Locks the size to the size hint at the time of showing and centres afterwards, since the
// position depends on the final size.
void ProfileViewerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    setFixedSize(sizeHint());
    centreDialog(this);
}

// Requires a non-null task_; updateControls checks that before calling. The base profile is
// returned as a reference to the task's own data. The tuned one is built on the first request and
// reused, so switching back and forth does not repeat the work, and the copy reflects the profile
// as it was at that first request.
const DeviceNoiseProfile& ProfileViewerDialog::shownProfile(bool baseProfile) {
    const DeviceNoiseProfile& base = task_->currentProfile().profile;
    if (baseProfile) return base;
    if (!tuned_) {
        tuned_ = std::make_unique<TunedProfileWork>();
        // The work object reads the profile through this pointer during the build. It is cleared
        // again below, so that the kept object holds no pointer into the task's data.
        tuned_->source = &base;
        // A profile whose model is not built has no adjustments to apply: the copy is the
        // profile itself, so that the figures still describe it.
        if (!buildTunedProfile(*tuned_)) tuned_->tuned.assign(base);
        tuned_->source = nullptr;
    }
    return tuned_->tuned;
}

// Shows the stored sample of the profile, or a text in its place when there is none or it cannot
// be unpacked. It runs on each change between base and tuned, so either outcome has to clear away
// what the other one left in the view.
void ProfileViewerDialog::showSample(const DeviceNoiseProfile& profile) {
    // The sample was stored in the type of the frame it came from: the widest type whose
    // planes the packed data fill exactly is that type.
    bool unpacked = false;
    if (profile.hasSample()) {
        const ImageGamma gamma = profile.frameLinearGamma != 0 ? ImageGamma::Linear : ImageGamma::AsDelivered;
        // unpackSample writes into sampleImage_, which the view may still be drawing from after an
        // earlier call; it must let go first.
        noiseSampleView->setSrcImage(nullptr, nullptr, QRect(), false);
        // The order from widest to narrowest matters, because the first type that unpacks ends the
        // search. If none does, unpacked stays false and the text appears.
        for (ImageBitDepth depth : {ImageBitDepth::Float, ImageBitDepth::UInt16, ImageBitDepth::UInt8}) {
            if (unpackSample(profile, sampleImage_, SampleImageOptions{depth, gamma})) {
                unpacked = true;
                break;
            }
        }
    }
    // The cast makes the call go to QGraphicsView's own scene(), whatever ZoomView may declare
    // under that name.
    QGraphicsScene* scene = static_cast<QGraphicsView*>(noiseSampleView)->scene();
    if (!unpacked) {
        // Detach first, release second: the view must not point to an image whose data is gone.
        // This also covers a profile without a sample, for which the block above was skipped.
        noiseSampleView->setSrcImage(nullptr, nullptr, QRect(), false);
        sampleImage_.Release();
        // The text item is created once and reused while no sample is shown; addItem makes the
        // scene its owner.
        if (noSampleItem_ == nullptr) {
            noSampleItem_ = new QGraphicsTextItem(tr("Not saved in profile"));
            scene->addItem(noSampleItem_);
        }
        // Set on every pass, not just at creation, so that a reused item gets the current theme's
        // colour.
        noSampleItem_->setDefaultTextColor(levelThemeColors().textQColor);
        noiseSampleView->centerOn(noSampleItem_);
        return;
    }
    // removeItem hands ownership back to the caller, hence the delete. Resetting the pointer lets
    // a later profile without a sample create a new item.
    if (noSampleItem_ != nullptr) {
        scene->removeItem(noSampleItem_);
        delete noSampleItem_;
        noSampleItem_ = nullptr;
    }
    // The view draws at the screen's ratio itself.
    noiseSampleView->setSrcImage(&sampleImage_, nullptr, QRect(), false);
    noiseSampleView->changeZoom(8);
    // Dividing by 2.0 keeps the half pixel: a sample 65 wide and 48 high is centred on (32.5, 24).
    noiseSampleView->centerOn(QPointF(sampleImage_.width() / 2.0, sampleImage_.height() / 2.0));
}

// Rewrites every figure in the dialog for the base or the tuned profile. It can run any number of
// times, so each branch sets its text, palette or enabled state anew instead of relying on the
// previous state. Without a task it leaves the dialog as it is.
void ProfileViewerDialog::updateControls(bool baseProfile) {
    if (task_ == nullptr) return;
    const DeviceNoiseProfile& current = task_->currentProfile().profile;
    const DeviceNoiseProfile& p = shownProfile(baseProfile);
    const bool generic = isGenericProfile(p);
    const Image* source = task_->workingImage();
    // A missing or unusable frame counts as colour, so the chroma rows then show their figures.
    const bool mono = source != nullptr && ZkTask::usableFrame(source) && source->mono();

    // Decided by the task's own profile, not the one on show; otherwise switching to the tuned
    // profile could change whether one may switch back.
    profileTypeWidget->setEnabled(current.filterDefaultsChanged());

    float average = 0, sample = 0, frequencies[5] = {}, y = 0, cb = 0, cr = 0;
    // The last two outputs come as cb, then cr, while the rows of the dialog run y, cr, cb. All
    // are floats, so the compiler would not notice a swap.
    profileStatistics(p, average, sample, frequencies, y, cb, cr);
    // Must precede the maximum, so that chroma levels of a single-channel image cannot stretch the
    // scale.
    if (mono) cr = cb = 0;
    // One maximum serves all ten graphs, which makes their bars comparable across the groups. With
    // y 4, sample 3.5 and a high frequency level of 6, each graph gets 6 as its maximum.
    float maximum = std::max({y, cr, cb, sample, average});
    for (float f : frequencies) maximum = std::max(maximum, f);

    const uint32_t overall = themeAdaptedLevelColour(noiseLevelValue(0, 128, 128));
    showNoiseLevel(allLevelHist, allLevelLabel, allLevelValueLabel, QString(), overall, maximum, average);
    showNoiseLevel(sampleLevelHist, sampleLevelLabel, sampleLevelValueLabel, QString(), overall, maximum, sample);

    const ColourModelNames& model = colourModelNames(p.noiseModel.channelMode);
    HistogramWidget* channelGraphs[3] = {xLevelHist, yLevelHist, zLevelHist};
    QLabel* channelCaptions[3] = {xLevelLabel, yLevelLabel, zLevelLabel};
    QLabel* channelValues[3] = {xLevelValueLabel, yLevelValueLabel, zLevelValueLabel};
    // Rearranged to the row order x, y, z, which for these levels is y, cr, cb.
    const float channelLevels[3] = {y, cr, cb};
    for (int k = 0; k < 3; ++k) {
        const ColourChannelNames& channel = model.channels[static_cast<size_t>(k)];
        showNoiseLevel(channelGraphs[k], channelCaptions[k], channelValues[k],
                       QCoreApplication::translate("profileViewerDialog", channel.longName),
                       themeAdaptedLevelColour(noiseLevelValue(channel.red, channel.green, channel.blue)), maximum,
                       channelLevels[k]);
    }
    // Comes after the loop, because showNoiseLevel is handed these same value labels and would
    // otherwise have the last word.
    if (mono) {
        yLevelValueLabel->setText(tr("N/A"));
        zLevelValueLabel->setText(tr("N/A"));
    }

    HistogramWidget* const graphs[5] = {hfHist, mfHist, lfHist, vlfHist, ulfHist};
    QLabel* const values[5] = {hfValueLabel, mfValueLabel, lfValueLabel, vlfValueLabel, ulfValueLabel};
    showFrequencyLevels(graphs, values, frequencies, maximum);

    showSample(p);

    profileQualityLabel->setText(percentText(profileQuality(p)));
    qualityGroupBox->setEnabled(!generic);

    // Each name brings its own separator, and chop(2) below removes the last one. Warnings for the
    // first and third channel give "R, B, ", then "R, B", and the label reads "in R, B channels!".
    static constexpr const char* kClipNames[3] = {"R, ", "G, ", "B, "};
    QString clipped;
    int clippedCount = 0;
    for (int k = 0; k < 3; ++k) {
        if (p.noiseModel.warnings[k] != 0) {
            clipped += QString::fromLatin1(kClipNames[k]);
            ++clippedCount;
        }
    }
    if (clippedCount == 0) {
        // Takes the caption's palette to drop the red that an earlier pass may have left on the
        // label.
        clippingLabel->setPalette(clippingCaptionLabel->palette());
        clippingLabel->setText(tr("not detected"));
    } else {
        clipped.chop(2);
        QPalette palette = clippingLabel->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        clippingLabel->setPalette(palette);
        clippingLabel->setText(tr("in ") + clipped + tr(" channel") + (clippedCount > 1 ? tr("s") : QString()) +
                               QStringLiteral("!"));
    }

    QLabel* uniformity[3] = {uniformityYLabel, uniformityCrLabel, uniformityCbLabel};
    const int32_t mode = checkedChannelMode(p.noiseModel.channelMode);
    // For k from 0 to 2 this reads tables 3 to 5 and fills the rows Y, Cr, Cb. For a mono image
    // the two chroma rows say "N/A" and their tables are not read.
    for (int k = 0; k < 3; ++k) {
        if (mono && k > 0) {
            uniformity[k]->setText(tr("N/A"));
            continue;
        }
        const float u = sampleQuality(p.noiseModel.tables[3 + k], channelUsed(mode, k));
        // A damaged record could give no figure; it then reads as not available.
        const double ratio = 1.0 / double(u);
        // The figure is the reciprocal, so a larger u means a lower percentage: 1.25 gives 0.8,
        // shown as "80%". Zero and NaN both fail u > 0 and end as "N/A", which also keeps them
        // away from percentText.
        uniformity[k]->setText(u > 0.0f && std::isfinite(ratio) ? percentText(ratio) : tr("N/A"));
    }

    // A generic profile gets "n/a" and a greyed-out group in place of a completeness figure; for
    // others a completeness of 0.55 reads "55%".
    fineTuningLabel->setText(generic ? tr("n/a") : percentText(matrixCompleteness(p.matrices)));
    fineTuningGroupBox->setEnabled(!generic);
}

}  // namespace brelka
