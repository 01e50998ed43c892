/*
 * Builds the advanced statistics panel: percentages and noise levels on the left, a dividing line,
 * and five frequency rows with icon, name and histogram on the right. setupUi creates the widgets
 * and stores them in the form's members, then calls retranslateUi for texts and tooltips; the
 * panel's constructor adds the icons last. The five rows are handled by loops over parallel
 * arrays, so all these arrays have to list the bands in the same order, from high to ultra low.
 */
#include "ui/pages/profile_stats_panel_advanced.h"

#include "ui/widgets/controls/flat_group_box.h"
#include "ui/widgets/controls/histogram_widget.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/separator_lines.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using brelka::HistogramWidget;
using brelka::HorizontalLine;
using brelka::VerticalLine;
using brelka::ZkIconWidget;

// The form class is not a QObject, so tr in its methods means this function. Inside
// ProfileStatsPanelAdvanced the same name would mean the inherited tr() with another context.
QString tr(const char* text) { return QCoreApplication::translate("profileStatsPanelAdvanced", text); }

// The explanation of a value and the two lines that tell which way the value works.
QString withDirectionLines(const char* text) {
    // Explanation and direction lines are looked up separately, so one translation of the lines
    // serves all tips that use them. Pass the source text, not a translated one, since the lookup
    // happens here.
    return tr(text) + tr("\n- higher values -> more image elements are considered noise\n"
                         "- lower values  -> fewer image elements are considered noise");
}

QLabel* valueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Right alignment keeps the last digits of the two noise levels under each other.
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLabel* captionLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

PercentLabel* percentLabel(QWidget* parent, const char* name) {
    auto* label = new PercentLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFixedSize(60, 17);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The index is the grid row, and the text is the prefix of the row's object names: "hf" becomes
// "hfImageLabel", "hfHistLabel" and "hfHist", the same as the member names.
constexpr const char* kFrequencyNames[5] = {"hf", "mf", "lf", "vlf", "ulf"};

}  // namespace

// Works from the outside in: the group box fills the form, and its horizontal layout takes the
// left column, the line and the frequency grid in the order in which they are added. Widgets get
// the group box as parent at once, while the inner layouts are created without a parent and get
// one through addLayout.
void Ui_profileStatsPanelAdvanced::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("profileStatsPanelAdvanced"));
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    statsGroupBox = new FlatGroupBox(form);
    statsGroupBox->setObjectName(QStringLiteral("statsGroupBox"));
    horizontalLayout_9 = new QHBoxLayout(statsGroupBox);
    horizontalLayout_9->setObjectName(QStringLiteral("horizontalLayout_9"));
    {
        // Only the top margin is changed, to 2. The other three are read back and passed on,
        // because setContentsMargins always sets all four.
        const QMargins m = horizontalLayout_9->contentsMargins();
        horizontalLayout_9->setContentsMargins(m.left(), 2, m.right(), m.bottom());
    }

    verticalLayout_8 = new QVBoxLayout();
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    // Two rows of caption and percentage, quality above match. It is separate from the noise-level
    // grid below it, so the column widths of the two do not affect each other.
    gridLayout_5 = new QGridLayout();
    gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    gridLayout_5->setHorizontalSpacing(5);
    gridLayout_5->setVerticalSpacing(4);
    gridLayout_5->setContentsMargins(0, 0, 0, 0);
    advancedQualityCaptionLabel = captionLabel(statsGroupBox, "advancedQualityCaptionLabel");
    advancedQualityLabel = percentLabel(statsGroupBox, "advancedQualityLabel");
    advancedMatchCaptionLabel = captionLabel(statsGroupBox, "advancedMatchCaptionLabel");
    advancedMatchLabel = percentLabel(statsGroupBox, "advancedMatchLabel");
    gridLayout_5->addWidget(advancedQualityCaptionLabel, 0, 0);
    gridLayout_5->addWidget(advancedQualityLabel, 0, 1);
    gridLayout_5->addWidget(advancedMatchCaptionLabel, 1, 0);
    gridLayout_5->addWidget(advancedMatchLabel, 1, 1);
    verticalLayout_8->addLayout(gridLayout_5);

    // Three rows: a heading with a line beside it, then the main sample and the selection, each
    // with its value in column 1.
    gridLayout_9 = new QGridLayout();
    gridLayout_9->setObjectName(QStringLiteral("gridLayout_9"));
    gridLayout_9->setHorizontalSpacing(5);
    gridLayout_9->setVerticalSpacing(4);
    gridLayout_9->setContentsMargins(0, 0, 0, 0);
    noiseLevelsCaptionLabel = captionLabel(statsGroupBox, "noiseLevelsCaptionLabel");
    hLine = new HorizontalLine(statsGroupBox);
    hLine->setObjectName(QStringLiteral("hLine"));
    // A fixed height of two pixels leaves just the sunken line; the vertical line gets the same
    // through its width.
    hLine->setFixedHeight(2);
    hLine->setFrameShadow(QFrame::Sunken);
    noiseLevelCaptionLabel = captionLabel(statsGroupBox, "noiseLevelCaptionLabel");
    noiseLevelLabel = valueLabel(statsGroupBox, "noiseLevelLabel");
    noiseLevelSelectionCaptionLabel = captionLabel(statsGroupBox, "noiseLevelSelectionCaptionLabel");
    noiseLevelSelectionLabel = valueLabel(statsGroupBox, "noiseLevelSelectionLabel");
    gridLayout_9->addWidget(noiseLevelsCaptionLabel, 0, 0);
    gridLayout_9->addWidget(hLine, 0, 1);
    gridLayout_9->addWidget(noiseLevelCaptionLabel, 1, 0);
    gridLayout_9->addWidget(noiseLevelLabel, 1, 1);
    gridLayout_9->addWidget(noiseLevelSelectionCaptionLabel, 2, 0);
    gridLayout_9->addWidget(noiseLevelSelectionLabel, 2, 1);
    verticalLayout_8->addLayout(gridLayout_9);
    horizontalLayout_9->addLayout(verticalLayout_8);

    vLine = new VerticalLine(statsGroupBox);
    vLine->setObjectName(QStringLiteral("vLine"));
    vLine->setFixedWidth(2);
    vLine->setFrameShadow(QFrame::Sunken);
    horizontalLayout_9->addWidget(vLine);

    gridLayout_10 = new QGridLayout();
    gridLayout_10->setObjectName(QStringLiteral("gridLayout_10"));
    gridLayout_10->setHorizontalSpacing(4);
    gridLayout_10->setVerticalSpacing(2);
    // These arrays hold the addresses of the members, not their values, because the members are
    // still null here and the loop has to fill them.
    ZkIconWidget** icons[5] = {&hfImageLabel, &mfImageLabel, &lfImageLabel, &vlfImageLabel, &ulfImageLabel};
    QLabel** names[5] = {&hfHistLabel, &mfHistLabel, &lfHistLabel, &vlfHistLabel, &ulfHistLabel};
    HistogramWidget** graphs[5] = {&hfHist, &mfHist, &lfHist, &vlfHist, &ulfHist};
    for (int row = 0; row < 5; ++row) {
        // Row 3, for example, has the prefix "vlf": its icon goes to column 0, its name to column
        // 1 and its histogram to column 2, and the three pointers end up in vlfImageLabel,
        // vlfHistLabel and vlfHist.
        const QString base = QString::fromLatin1(kFrequencyNames[row]);
        auto* icon = new ZkIconWidget(statsGroupBox);
        icon->setObjectName(base + QStringLiteral("ImageLabel"));
        icon->setFixedSize(23, 17);
        auto* name = new QLabel(statsGroupBox);
        name->setObjectName(base + QStringLiteral("HistLabel"));
        name->setFixedSize(60, 17);
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* graph = new HistogramWidget(statsGroupBox);
        graph->setObjectName(base + QStringLiteral("Hist"));
        graph->setFixedHeight(14);
        // Icon and name have fixed sizes, so the histogram is the part of the row that can grow,
        // from 46 pixels upwards.
        graph->setMinimumWidth(46);
        gridLayout_10->addWidget(icon, row, 0);
        gridLayout_10->addWidget(name, row, 1);
        gridLayout_10->addWidget(graph, row, 2);
        *icons[row] = icon;
        *names[row] = name;
        *graphs[row] = graph;
    }
    horizontalLayout_9->addLayout(gridLayout_10);
    verticalLayout->addWidget(statsGroupBox);

    // Has to follow the loop, since retranslateUi dereferences all the labels and histograms,
    // those of the five rows included.
    retranslateUi(form);
}

// Sets the percentages and noise levels to their starting texts along with the captions. After a
// later call the real values have to be written again.
void Ui_profileStatsPanelAdvanced::retranslateUi(QWidget* form) {
    form->setWindowTitle(tr("Form"));
    statsGroupBox->setTitle(QString());
    advancedQualityCaptionLabel->setText(tr("Quality"));
    advancedQualityLabel->setText(tr("100%"));
    advancedQualityLabel->setToolTip(tr("Profile quality estimates accuracy and completeness of noise analysis"));
    advancedMatchCaptionLabel->setText(tr("Match"));
    advancedMatchLabel->setText(tr("100%"));
    advancedMatchLabel->setToolTip(
        tr("Profile-image match shows how close are device modes of current noise profile and input image"));
    noiseLevelsCaptionLabel->setText(tr("Noise Levels"));
    noiseLevelCaptionLabel->setText(tr("Main Sample"));
    noiseLevelLabel->setText(tr("55.5"));
    noiseLevelLabel->setToolTip(withDirectionLines("Estimation of the noise level in the main sample"));
    noiseLevelSelectionCaptionLabel->setText(tr("Selection"));
    noiseLevelSelectionLabel->setText(tr("55.5"));
    noiseLevelSelectionLabel->setToolTip(withDirectionLines("Estimation of the noise level in current selection"));

    // Titles and tips are kept as source texts and translated in the loop, so each call uses the
    // language active at that time.
    static constexpr const char* kTitles[5] = {"High", "Medium", "Low", "Very Low", "Ultra Low"};
    static constexpr const char* kTips[5] = {
        "Estimation of noise level in high frequency component",
        "Estimation of noise level in medium frequency component",
        "Estimation of noise level in low frequency component",
        "Estimation of noise level in very low frequency component",
        "Estimation of noise level in ultra low frequency component",
    };
    // Plain pointers are enough here, as setupUi has already filled the members. The order has to
    // match kTitles and kTips, or a band would get the name and tip of another.
    QLabel* names[5] = {hfHistLabel, mfHistLabel, lfHistLabel, vlfHistLabel, ulfHistLabel};
    HistogramWidget* graphs[5] = {hfHist, mfHist, lfHist, vlfHist, ulfHist};
    for (int row = 0; row < 5; ++row) {
        names[row]->setText(tr(kTitles[row]));
        // The name label explains the value and its direction, while the histogram gets the
        // explanation alone. Both look up the same source text, so one translation serves both.
        names[row]->setToolTip(withDirectionLines(kTips[row]));
        graphs[row]->setToolTip(tr(kTips[row]));
    }
}

namespace brelka {

// The icons can only be set after setupUi has created their widgets. They do not depend on the
// language and so stay out of retranslateUi.
ProfileStatsPanelAdvanced::ProfileStatsPanelAdvanced(QWidget* parent) : ProfileControlsPanel(parent) {
    setupUi(this);
    hfImageLabel->setIcon(QStringLiteral("HFImage.png"));
    mfImageLabel->setIcon(QStringLiteral("MFImage.png"));
    lfImageLabel->setIcon(QStringLiteral("LFImage.png"));
    vlfImageLabel->setIcon(QStringLiteral("VLFImage.png"));
    ulfImageLabel->setIcon(QStringLiteral("ULFImage.png"));
}

}  // namespace brelka
