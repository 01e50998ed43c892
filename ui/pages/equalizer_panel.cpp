/*
 * Builds the form of the equalizer panel: a graph of fixed height above one row that holds three
 * tuning buttons, a vertical line, four channel buttons, a percentage label and a reset button.
 * The constructor hands the panel to setupUi, which creates the objects from the outside in, hangs
 * them into their layouts and at the end lets retranslateUi fill in the texts. The member pointers
 * stay null until setupUi has run, and afterwards they do not own anything: the Qt parents and
 * layouts do. No click is handled here; whoever uses the panel connects the buttons through the
 * public members.
 */
#include "ui/pages/equalizer_panel.h"

#include "ui/widgets/controls/equalizer_widget.h"
#include "ui/widgets/controls/flat_group_box.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/separator_lines.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using brelka::VerticalLine;

// The form class is no QObject and so has no tr() of its own; its calls land here and are looked
// up in the context "equalizerPanel". Inside EqualizerPanel itself the name would find QObject's
// tr() instead, with another context.
QString tr(const char* text) { return QCoreApplication::translate("equalizerPanel", text); }

// Takes names and icon paths as Latin-1, so both must stay plain ASCII or Latin-1 literals. The
// parent owns the button, but the caller still has to add it to a layout.
QToolButton* toolButton(QWidget* parent, const char* name, const char* icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(23, 23);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    return button;
}

// Returns the widget and hands its layout back through the out parameter, because the caller needs
// both: the layout to fill, the widget to put into the outer row. The layout is installed on the
// widget and deleted with it.
QWidget* rowWidget(QWidget* parent, const char* name, QHBoxLayout** layout, const char* layoutName, int spacing) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    *layout = new QHBoxLayout(widget);
    (*layout)->setObjectName(QString::fromLatin1(layoutName));
    (*layout)->setSpacing(spacing);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    return widget;
}

}  // namespace

void Ui_equalizerPanel::setupUi(QWidget* form) {
    // A name given by the creator is kept, so that style sheets or lookups that use it go on
    // working.
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("equalizerPanel"));
    // The content needs 228 of these 232 pixels in height: 3 above the graph, 200 for the graph, 2
    // of spacing and 23 for the buttons.
    form->resize(267, 232);
    verticalLayout = new QVBoxLayout(form);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    equalizerGroupBox = new FlatGroupBox(form);
    equalizerGroupBox->setObjectName(QStringLiteral("equalizerGroupBox"));
    // Children inherit a widget's font, so bold set for the group box would reach the graph and
    // the label too. The font below is therefore set back for the inner widget.
    QFont bold = equalizerGroupBox->font();
    bold.setBold(true);
    equalizerGroupBox->setFont(bold);
    verticalLayout_8 = new QVBoxLayout(equalizerGroupBox);
    verticalLayout_8->setObjectName(QStringLiteral("verticalLayout_8"));
    verticalLayout_8->setContentsMargins(0, 0, 0, 0);

    equalizerWidget = new QWidget(equalizerGroupBox);
    equalizerWidget->setObjectName(QStringLiteral("equalizerWidget"));
    // This copy already carries the bold weight inherited from the group box, which is why the
    // weight is cleared explicitly. The same copy is used again for the percentage label.
    QFont normal = equalizerWidget->font();
    normal.setBold(false);
    equalizerWidget->setFont(normal);
    verticalLayout_9 = new QVBoxLayout(equalizerWidget);
    verticalLayout_9->setObjectName(QStringLiteral("verticalLayout_9"));
    verticalLayout_9->setSpacing(2);
    verticalLayout_9->setContentsMargins(0, 3, 0, 0);

    equalizer = new EqualizerWidget(equalizerWidget);
    equalizer->setObjectName(QStringLiteral("equalizer"));
    equalizer->setFixedHeight(200);
    // The vertical policy repeats the fixed height for the layout; extra width goes to the graph,
    // extra height does not.
    equalizer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    equalizer->setFrameShape(QFrame::Panel);
    equalizer->setFrameShadow(QFrame::Sunken);
    verticalLayout_9->addWidget(equalizer);

    // Created without a parent because equalizerWidget already has verticalLayout_9 installed, and
    // a widget can have one layout. It gets its owner from addLayout below.
    horizontalLayout_12 = new QHBoxLayout();
    horizontalLayout_12->setObjectName(QStringLiteral("horizontalLayout_12"));
    horizontalLayout_12->setSpacing(2);

    // Fills horizontalLayout_6 as a side effect, so this call must come before the loop that adds
    // the buttons. The finished group is 73 pixels wide: three buttons of 23 and two gaps of 2.
    tuneButtonsWidget = rowWidget(equalizerWidget, "tuneButtonsWidget", &horizontalLayout_6, "horizontalLayout_6", 2);
    autoFineTuneButton = toolButton(tuneButtonsWidget, "autoFineTuneButton", ":/icons/small/AutoFineTune.png");
    manualFineTuneButton = toolButton(tuneButtonsWidget, "manualFineTuneButton", ":/icons/small/ManualFineTune.png");
    autoCompleteButton = toolButton(tuneButtonsWidget, "autoCompleteButton", ":/icons/small/AutoComplete.png");
    for (QToolButton* button : {autoFineTuneButton, manualFineTuneButton, autoCompleteButton})
        horizontalLayout_6->addWidget(button);
    horizontalLayout_12->addWidget(tuneButtonsWidget);

    line1Widget = rowWidget(equalizerWidget, "line1Widget", &horizontalLayout_9, "horizontalLayout_9", 0);
    // Replaces the zero margins from rowWidget: the line's 22 pixels and 1 below it add up to the
    // 23 of the buttons beside it.
    horizontalLayout_9->setContentsMargins(0, 0, 0, 1);
    line1 = new VerticalLine(line1Widget);
    line1->setObjectName(QStringLiteral("line1"));
    line1->setFixedSize(2, 22);
    line1->setFrameShadow(QFrame::Raised);
    horizontalLayout_9->addWidget(line1);
    horizontalLayout_12->addWidget(line1Widget);

    channelButtonsWidget =
        rowWidget(equalizerWidget, "channelButtonsWidget", &horizontalLayout_10, "horizontalLayout_10", 2);
    rgbButton = toolButton(channelButtonsWidget, "rgbButton", ":/icons/small/ChannelRedGreenBlue.png");
    redButton = toolButton(channelButtonsWidget, "redButton", ":/icons/small/ChannelRed.png");
    greenButton = toolButton(channelButtonsWidget, "greenButton", ":/icons/small/ChannelGreen.png");
    blueButton = toolButton(channelButtonsWidget, "blueButton", ":/icons/small/ChannelBlue.png");
    // The order of the list is the order on screen, and it matches the series order that
    // channelButtons() returns; change both together.
    for (QToolButton* button : {rgbButton, redButton, greenButton, blueButton}) horizontalLayout_10->addWidget(button);
    horizontalLayout_12->addWidget(channelButtonsWidget);

    // This spacer and the one after the label both expand, so they share the free width equally
    // and the label stays in the middle between the channel buttons and the reset button. A spacer
    // is no QObject; the layout owns it once it is added.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_12->addItem(horizontalSpacer);
    fineTuningLabel = new PercentLabel(equalizerWidget);
    fineTuningLabel->setObjectName(QStringLiteral("fineTuningLabel"));
    fineTuningLabel->setFixedSize(55, 17);
    fineTuningLabel->setFrameShape(QFrame::Panel);
    fineTuningLabel->setFrameShadow(QFrame::Sunken);
    fineTuningLabel->setAlignment(Qt::AlignCenter);
    fineTuningLabel->setFont(normal);
    horizontalLayout_12->addWidget(fineTuningLabel);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_12->addItem(horizontalSpacer_2);

    undoResetButtonsWidget =
        rowWidget(equalizerWidget, "undoResetButtonsWidget", &horizontalLayout_13, "horizontalLayout_13", 2);
    resetButton = toolButton(undoResetButtonsWidget, "resetButton", ":/icons/small/Trash.png");
    horizontalLayout_13->addWidget(resetButton);
    horizontalLayout_12->addWidget(undoResetButtonsWidget);

    // Passes ownership of the button row to verticalLayout_9 and gives its widgets their place
    // below the graph.
    verticalLayout_9->addLayout(horizontalLayout_12);
    verticalLayout_8->addWidget(equalizerWidget);
    verticalLayout->addWidget(equalizerGroupBox);

    // Has to be last, because retranslateUi writes to the group box, the buttons and the label
    // without null checks.
    retranslateUi(form);
}

// Touches texts and tooltips alone, so it can be called again after a language change without
// disturbing the layout. The percentage is set as well: such a call puts the label back to the
// translated "100%" until its value is set anew.
void Ui_equalizerPanel::retranslateUi(QWidget* form) {
    form->setWindowTitle(tr("Form"));
    equalizerGroupBox->setTitle(QString());
    autoFineTuneButton->setText(tr("..."));
    autoFineTuneButton->setToolTip(
        tr("Auto Fine-Tune\n\nUse to automatically fine-tune the current noise profile using the whole input image"));
    manualFineTuneButton->setText(tr("..."));
    manualFineTuneButton->setToolTip(
        tr("Manual Fine-Tune\n\nUse to additionally fine-tune current noise profile using selected image area"));
    autoCompleteButton->setText(tr("..."));
    autoCompleteButton->setToolTip(
        tr("Auto Complete\n\nUse to finalize manual fine-tuning by interpolating missing values using measured data"));
    rgbButton->setText(QString());
    rgbButton->setToolTip(
        tr("Show the noise graphs (noise level vs brightness level) for all three color channels"));
    redButton->setText(QString());
    redButton->setToolTip(tr("Show the noise graph (noise level vs brightness level) for the Red channel alone"));
    greenButton->setText(tr("..."));
    greenButton->setToolTip(tr("Show the noise graph (noise level vs brightness level) for the Green channel alone"));
    blueButton->setText(tr("..."));
    blueButton->setToolTip(tr("Show the noise graph (noise level vs brightness level) for the Blue channel alone"));
    fineTuningLabel->setText(tr("100%"));
    fineTuningLabel->setToolTip(
        tr("Overall completeness and accuracy of fine-tuning.\nFine-tuning is a part of profiling process (both "
           "automatic and manual)\nand the more complete and accurate the fine-tuning the higher the overall "
           "profiling quality."));
    resetButton->setText(tr("..."));
    resetButton->setToolTip(tr("Reset all fine-tuning"));
}

namespace brelka {

// The base panel is complete at this point, so the form can use it as parent for its objects.
EqualizerPanel::EqualizerPanel(QWidget* parent) : ProfileControlsPanel(parent) { setupUi(this); }

}  // namespace brelka
