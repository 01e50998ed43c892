// ProfileViewerDialog: the modal, read-only "Profile Viewer" of the noise-profile page. It
// shows the noise sample the current profile keeps, whether it was clipped, its uniformity
// per channel, the profile's quality, its noise levels (of the measured profile or of the
// tuned copy with the adjustments applied) and how complete the fine-tuning is.
//
//   ProfileViewerDialog dialog(page, task);
//   dialog.exec();
#pragma once

#include "engine/core/image.h"
#include "engine/profile/building/tuned_profile.h"
#include "ui/widgets/style/dpi_capable.h"

#include <QDialog>

#include <memory>

class QDialogButtonBox;
class QFrame;
class QGraphicsTextItem;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QRadioButton;
class QShortcut;
class QVBoxLayout;
class FlatGroupBox;

namespace brelka {

class DeviceNoiseProfile;
class HistogramWidget;
class ZkTask;
class ZoomView;

// The dialog's form, object by object.
class Ui_profileViewerDialog {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* contentWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    // Image metadata column (never shown).
    QWidget* metadataWidget = nullptr;
    QVBoxLayout* verticalLayout_8 = nullptr;
    QGroupBox* exifGroupBox = nullptr;
    QVBoxLayout* verticalLayout_7 = nullptr;
    QPlainTextEdit* exifEdit = nullptr;
    // The sample column.
    QWidget* leftWidget = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QGroupBox* noiseSampleGroupBox = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* noiseSampleWrapperWidget = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QFrame* noiseSampleWrapperFrame = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    ZoomView* noiseSampleView = nullptr;
    QWidget* uniformityWidget_2 = nullptr;
    QGridLayout* gridLayout_7 = nullptr;
    QLabel* clippingCaptionLabel = nullptr;
    QLabel* clippingLabel = nullptr;
    QWidget* uniformityWidget = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* uniformityCaptionLabel = nullptr;
    QLabel* uniformityYCaptionLabel = nullptr;
    QLabel* dashLabel0 = nullptr;
    QLabel* uniformityYLabel = nullptr;
    QLabel* uniformityCrCaptionLabel = nullptr;
    QLabel* dashLabel1 = nullptr;
    QLabel* uniformityCrLabel = nullptr;
    QLabel* uniformityCbCaptionLabel = nullptr;
    QLabel* dashLabel2 = nullptr;
    QLabel* uniformityCbLabel = nullptr;
    QWidget* widget_3 = nullptr;
    QWidget* widget_2 = nullptr;
    // The figures column.
    QWidget* rightWidget = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QGroupBox* qualityGroupBox = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* profileQualityLabel = nullptr;
    QGroupBox* noiseLevelsGroupBox = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QWidget* profileTypeWidget = nullptr;
    QHBoxLayout* horizontalLayout_9 = nullptr;
    QRadioButton* profileTypeBaseRadioButton = nullptr;
    QRadioButton* profileTypeActualRadioButton = nullptr;
    FlatGroupBox* overallGroupBox = nullptr;
    QWidget* profileWidget = nullptr;
    QLabel* sampleLevelLabel = nullptr;
    QLabel* sampleLevelValueLabel = nullptr;
    HistogramWidget* sampleLevelHist = nullptr;
    QLabel* allLevelLabel = nullptr;
    QLabel* allLevelValueLabel = nullptr;
    HistogramWidget* allLevelHist = nullptr;
    FlatGroupBox* channelsGroupBox = nullptr;
    QWidget* channelWidget = nullptr;
    QLabel* xLevelLabel = nullptr;
    QLabel* xLevelValueLabel = nullptr;
    HistogramWidget* xLevelHist = nullptr;
    QLabel* yLevelLabel = nullptr;
    QLabel* yLevelValueLabel = nullptr;
    HistogramWidget* yLevelHist = nullptr;
    QLabel* zLevelLabel = nullptr;
    QLabel* zLevelValueLabel = nullptr;
    HistogramWidget* zLevelHist = nullptr;
    FlatGroupBox* frequenciesGroupBox = nullptr;
    QWidget* frequencyWidget = nullptr;
    QLabel* hfLabel = nullptr;
    QLabel* hfValueLabel = nullptr;
    HistogramWidget* hfHist = nullptr;
    QLabel* mfLabel = nullptr;
    QLabel* mfValueLabel = nullptr;
    HistogramWidget* mfHist = nullptr;
    QLabel* lfLabel = nullptr;
    QLabel* lfValueLabel = nullptr;
    HistogramWidget* lfHist = nullptr;
    QLabel* vlfLabel = nullptr;
    QLabel* vlfValueLabel = nullptr;
    HistogramWidget* vlfHist = nullptr;
    QLabel* ulfLabel = nullptr;
    QLabel* ulfValueLabel = nullptr;
    HistogramWidget* ulfHist = nullptr;
    QGroupBox* fineTuningGroupBox = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QWidget* fineTuningWidget = nullptr;
    QHBoxLayout* horizontalLayout_10 = nullptr;
    QLabel* fineTuningCaptionLabel = nullptr;
    QLabel* fineTuningLabel = nullptr;
    QWidget* widget = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class ProfileViewerDialog : public QDialog, public Ui_profileViewerDialog, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    ProfileViewerDialog(QWidget* parent, ZkTask* task);
    ~ProfileViewerDialog() override;

    // What the dialog shows now; for tests.
    QShortcut* helpShortcut() const { return helpShortcut_; }
    const DeviceNoiseProfile* tunedProfile() const;
    // The text item of a profile without a kept sample, or null.
    QGraphicsTextItem* noSampleItem() const { return noSampleItem_; }
    const Image& sampleImage() const { return sampleImage_; }

public slots:
    void onHelpShortcutActivated();
    // Shows the figures of the measured profile (true) or of the tuned copy (false).
    void updateControls(bool baseProfile);

protected:
    void showEvent(QShowEvent* event) override;

private:
    const DeviceNoiseProfile& shownProfile(bool baseProfile);
    void showSample(const DeviceNoiseProfile& profile);

    ZkTask* task_;
    std::unique_ptr<TunedProfileWork> tuned_;
    // The kept sample as the sample view shows it; empty while none was unpacked.
    Image sampleImage_;
    bool sampleShown_ = false;
    QGraphicsTextItem* noSampleItem_ = nullptr;
    QShortcut* helpShortcut_ = nullptr;
};

}  // namespace brelka
