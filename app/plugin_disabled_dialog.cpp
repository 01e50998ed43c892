/*
 * Builds a small form of texts and three buttons in code, then trims it to one of three variants.
 * The constructor first creates every widget, next hides or rewrites what the requested kind does
 * not need, and then fixes the window to the size that the remaining content asks for. That order
 * matters, because the size hint depends on the visible widgets and their texts. The answer
 * travels through QDialog's result: one button accepts, the other two reject.
 */
#include "app/plugin_disabled_dialog.h"

#include "host/plugin_state.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

// Every widget gets a parent and every spacer goes into a layout, so Qt's ownership frees them
// with the dialog and the form's pointers merely refer to them. The order of the addWidget calls
// is the order on screen: icon and texts above, buttons below.
void pluginDisabledDialog::setupUi(QDialog* dialog) {
    dialog->setObjectName(QStringLiteral("pluginDisabledDialog"));
    // A starting size; the constructor replaces it with a fixed one computed from the content.
    dialog->resize(743, 190);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/icons/small/032x032.png")));

    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    contentWidget = new QWidget(dialog);
    contentWidget->setObjectName(QStringLiteral("contentWidget"));
    horizontalLayout = new QHBoxLayout(contentWidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    {
        // The style's left and right margins stay, while top and bottom become 0 so that this
        // nested row adds no height to the margins of the outer layout.
        const QMargins m = horizontalLayout->contentsMargins();
        horizontalLayout->setContentsMargins(m.left(), 0, m.right(), 0);
    }
    label = new QLabel(contentWidget);
    label->setObjectName(QStringLiteral("label"));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setPixmap(QPixmap(QStringLiteral(":/icons/small/064x064.png")));
    horizontalLayout->addWidget(label);

    infoWidget = new QWidget(contentWidget);
    infoWidget->setObjectName(QStringLiteral("infoWidget"));
    verticalLayout_2 = new QVBoxLayout(infoWidget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(11);
    infoTextLabel = new QLabel(infoWidget);
    infoTextLabel->setObjectName(QStringLiteral("infoTextLabel"));
    verticalLayout_2->addWidget(infoTextLabel);
    additionalInfoTextLabel = new QLabel(infoWidget);
    additionalInfoTextLabel->setObjectName(QStringLiteral("additionalInfoTextLabel"));
    additionalInfoTextLabel->setAlignment(Qt::AlignCenter);
    verticalLayout_2->addWidget(additionalInfoTextLabel);
    horizontalLayout->addWidget(infoWidget);
    verticalLayout->addWidget(contentWidget);

    buttonsWidget = new QWidget(dialog);
    buttonsWidget->setObjectName(QStringLiteral("buttonsWidget"));
    horizontalLayout_2 = new QHBoxLayout(buttonsWidget);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    {
        const QMargins m = horizontalLayout_2->contentsMargins();
        horizontalLayout_2->setContentsMargins(m.left(), 0, m.right(), 0);
    }
    // This expanding spacer and its twin after the buttons share the spare width equally, which
    // keeps the visible buttons centred however many are hidden.
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    const auto button = [this](const char* name) {
        auto* b = new QPushButton(buttonsWidget);
        b->setObjectName(QString::fromLatin1(name));
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // QPushButton switches auto-default on by itself inside a QDialog, where the Enter key
        // could then press a button the user did not choose.
        b->setAutoDefault(false);
        horizontalLayout_2->addWidget(b);
        return b;
    };
    okButton = button("okButton");
    keepDisabledButton = button("keepDisabledButton");
    reenableButton = button("reenableButton");
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(buttonsWidget);

    // Has to follow the creation of the widgets, since it writes through their pointers, which are
    // null until then.
    retranslateUi(dialog);
}

// Sets the texts of the "skipped" question, which serve as the base for the other kinds. The
// constructor overwrites some of them afterwards, so a later call would undo that: a re-enabled
// notice would get its "Skipped" title back.
void pluginDisabledDialog::retranslateUi(QDialog* dialog) {
    dialog->setWindowTitle(QStringLiteral("Brelka Video Processing Skipped"));
    infoTextLabel->setText(QStringLiteral(
        "Brelka Video processing in the host application is currently skipped (per your command) to speed up "
        "editing and host-side previewing.\n\n"
        "You can continue to build noise profiles, adjust filter settings and check preview inside the Brelka "
        "Video window\n"
        "but the filter will not be applied in the host application's preview / render until Brelka Video "
        "processing is re-enabled.\n\n"
        "You can re-enable Brelka Video processing here or let it be automatically re-enabled by restarting the "
        "host application."));
    additionalInfoTextLabel->setText(QStringLiteral("Do you want to re-enable Brelka Video processing now?"));
    okButton->setText(QCoreApplication::translate("pluginDisabledDialog", "OK"));
    keepDisabledButton->setText(QStringLiteral("Keep Skipped"));
    reenableButton->setText(QStringLiteral("Re-Enable"));
}

}  // namespace Ui

namespace brelka {

// CustomizeWindowHint turns off the default title bar hints and just the title is requested again,
// so no close button is asked for.
PluginDisabledDialog::PluginDisabledDialog(QWidget* parent, int kind)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setupUi(this);

    switch (kind) {
        case AskReEnable:
            // The question needs a real choice, so the neutral button goes and the texts from
            // setupUi stay as they are.
            okButton->hide();
            break;
        case SkippedNotice: {
            keepDisabledButton->hide();
            reenableButton->hide();
            // The question line is reused for the notice about cached frames; the title and the
            // main text remain those of the skipped state.
            additionalInfoTextLabel->setText(QString::fromUtf8(kCachedProcessedFramesNotice));
            // A copy of the label's font; the change takes effect through setFont.
            QFont font = additionalInfoTextLabel->font();
            font.setWeight(75);
            additionalInfoTextLabel->setFont(font);
            // Replaces the centring from setupUi, which suited the one-line question.
            additionalInfoTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            break;
        }
        default:  // ReEnabledNotice (any other value shows it too)
            keepDisabledButton->hide();
            reenableButton->hide();
            // A hidden widget takes no room in its layout, so the window computed below becomes
            // shorter.
            additionalInfoTextLabel->hide();
            setWindowTitle(QStringLiteral("Brelka Video Processing Re-Enabled"));
            infoTextLabel->setText(QString::fromUtf8(kCachedUnprocessedFramesNotice));
            break;
    }

    additionalInfoTextLabel->adjustSize();
    infoWidget->adjustSize();
    // Comes after all hiding and text changes, because sizeHint() counts just what is visible now.
    // From here on the user cannot resize the window.
    setFixedSize(sizeHint());
    // width() is already the final width here, not the 743 of setupUi. A dialog 600 wide gives
    // each button at least 85 (600 / 7, rounded down).
    keepDisabledButton->setMinimumWidth(width() / 7);
    reenableButton->setMinimumWidth(width() / 7);

    // All three are connected for every kind; the hidden ones simply cannot be clicked.
    connect(okButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(keepDisabledButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(reenableButton, &QPushButton::clicked, this, &QDialog::accept);
}

PluginDisabledDialog::~PluginDisabledDialog() = default;

}  // namespace brelka
