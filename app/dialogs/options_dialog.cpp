#include "app/dialogs/options_dialog.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "app/host_info.h"
#include "app/user_guide_opener.h"
#include "app/zt_benchmark.h"
#include "engine/core/image.h"
#include "engine/runtime/system_info.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "host/tasks/preview_manager.h"
#include "ui/common/editor_window_info.h"
#include "ui/common/message_boxes.h"
#include "ui/widgets/controls/dir_edit.h"
#include "ui/widgets/style/application_stylist.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGroupBox>
#include <QShortcut>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace brelka {
namespace {

constexpr char kContext[] = "OptionsDialog";
constexpr char kSaveConflictMessage[] =
    "Brelka Video could not save Preferences as those have been changed by another instance of Brelka Video.\n"
    "Please re-open the Preferences dialog, repeat your changes and try again.";

QString translated(const char* text) { return QCoreApplication::translate(kContext, text); }

std::function<uint64_t()>& physicalMemory() {
    static std::function<uint64_t()> value = [] { return physicalMemoryBytes(); };
    return value;
}

}  // namespace

std::function<uint64_t()> setPhysicalMemorySize(std::function<uint64_t()> size) {
    return std::exchange(physicalMemory(), std::move(size));
}

QString renderNodeText(const std::vector<RenderNodeInfo>& nodes) {
    QString text;
    for (const RenderNodeInfo& node : nodes) {
        text += QStringLiteral("Render node: ") + node.name + QStringLiteral("\n");
        if (node.options == nullptr) {
            text += QStringLiteral("\n\n");
            continue;
        }
        BaseOptions& options = *node.options;
        GPUDeviceSelection selection;
        options.deviceSelection(selection, nullptr, false);
        text += QStringLiteral("  CPU:");
        if (selection.useOnlyGPU != 0 && selection.count > 0) {
            text += QStringLiteral(" not used\n");
        } else {
            text += QStringLiteral(" number of used cores: %1\n").arg(options.numThreads);
        }
        text += QStringLiteral("  GPU:\n");
        const auto names = options.storedDeviceIds(false);
        for (size_t i = 0; i < names.size() && i < size_t(kMaxGPUDevices); ++i) {
            if (names[i].empty()) break;
            text += QStringLiteral("    ") + QString::fromStdString(names[i]);
            if (selection.use[i] != 0) {
                text += QStringLiteral(", used by Brelka Video\n    Video memory allowed to Brelka Video: %1%\n\n")
                            .arg(selection.memoryPercent[i]);
            } else {
                text += QStringLiteral(", not used by Brelka Video\n\n");
            }
        }
        text += QStringLiteral("\n\n");
    }
    return text;
}

OptionsDialog::OptionsDialog(QWidget* parent, int initialPage) : BaseOptionsDialog(parent, initialPage) {
    BrelkaVideoOptions* options = applicationOptions();
    setBenchmark(std::make_unique<ZtBenchmark>(options != nullptr ? options->builtinSettingsIndex : 1, true));
    buildPerformancePanel(performanceTab, performanceTabLayout);

    if (hostInfo().hostKind() == 1) {
        optionsPageControl->setTabText(4, QStringLiteral("Host"));
        renderNodesInfoLabel->setText(renderNodeText(hostInfo().renderNodeRecords()));
    } else {
        optionsPageControl->removeTab(5);
    }
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);

    zoomGroup_ = new QButtonGroup(generalTab);
    zoomGroup_->addButton(dontChangeZoomSizeRB);
    zoomGroup_->addButton(autoZoomToFitRB);
    zoomGroup_->addButton(fitWindowToFrameRB);
    themeGroup_ = new QButtonGroup(generalTab);
    themeGroup_->addButton(normalBrightnessRB);
    themeGroup_->addButton(reducedBrightnessRB);
    themeGroup_->addButton(autoDetectBrightnessRB);
    const QRadioButton* themes[] = {normalBrightnessRB, reducedBrightnessRB, autoDetectBrightnessRB};
    for (int theme = 0; theme < 3; ++theme) {
        int usable = 0;
        bool available = theme < 2;
        if (options != nullptr) {
            available = options->colorThemeAvailable(theme, 0, usable);
        } else if (theme == 2) {
            int major = 0, minor = 0, patch = 0;
            osVersion(major, minor, patch);
            available = major > 10 || (major == 10 && minor >= 14);
        }
        const_cast<QRadioButton*>(themes[theme])->setVisible(available);
    }
    scanTypeGroupBox->setVisible((currentEditorWindowInfo().featureFlags() & kShowScanTypeSelector) != 0);

    const int64_t limit = int64_t(physicalMemory()() / 3) / kPreviewCacheStep * kPreviewCacheStep;
    maxPreviewCacheSlider->setMaximum(int(limit / kPreviewCacheStep));
    maxPreviewCacheSlider->setPageStep(int(std::max<int64_t>(1, limit / (10 * kPreviewCacheStep))));
    connect(maxPreviewCacheSlider, &QSlider::valueChanged, this, &OptionsDialog::maxPreviewCacheSliderChange);

    profileEdit->setChooserCaption(QStringLiteral("Select folder with device noise profiles"));
    profileEdit->browseButton()->setToolTip(translated("Select profile folder"));
    presetEdit->setChooserCaption(QStringLiteral("Select folder with filter presets"));
    presetEdit->browseButton()->setToolTip(translated("Select preset folder"));
    connect(resetProfileDirButton, &QToolButton::clicked, this, &OptionsDialog::resetProfileDirButtonClick);
    connect(resetPresetDirButton, &QToolButton::clicked, this, &OptionsDialog::resetPresetDirButtonClick);
    autoFineTuneChBx->hide();
    const ApplicationStylist* stylist = ApplicationStylist::current();
    maxPreviewCacheLabel->setAlignment(Qt::AlignLeft |
                                       Qt::Alignment(stylist != nullptr ? stylist->labelVerticalAlignment() : Qt::AlignTop));
}

OptionsDialog::~OptionsDialog() = default;

void OptionsDialog::controlsToOptions(BaseOptions& base) {
    BaseOptionsDialog::controlsToOptions(base);
    base.showToolHints = showHintsChBx->isChecked();
    if (reducedBrightnessRB->isChecked()) {
        base.colorTheme = 1;
    } else if (normalBrightnessRB->isChecked()) {
        base.colorTheme = 0;
    } else if (autoDetectBrightnessRB->isChecked()) {
        base.colorTheme = 2;
    }
    base.autoZoomToFit = autoZoomToFitRB->isChecked();
    if (auto* options = dynamic_cast<BrelkaVideoOptions*>(&base)) {
        options->fitWindowToFrame = fitWindowToFrameRB->isChecked();
        options->showScanTypeDialog = askScanTypeRB->isChecked();
    }
    base.storeNModelImage = putImage2ProfileChBx->isChecked();
    base.showProfilingWarnings = showWarningsChBx->isChecked();
    base.maxPreviewCacheSize = int64_t(maxPreviewCacheSlider->value()) * kPreviewCacheStep;
}

void OptionsDialog::optionsToControls(const BaseOptions& base) {
    BaseOptionsDialog::optionsToControls(base);
    showHintsChBx->setChecked(base.showToolHints);
    QRadioButton* theme = base.colorTheme == 1   ? reducedBrightnessRB
                          : base.colorTheme == 2 ? autoDetectBrightnessRB
                                                 : normalBrightnessRB;
    theme->setChecked(true);
    const auto* options = dynamic_cast<const BrelkaVideoOptions*>(&base);
    const bool fitWindow = options != nullptr && options->fitWindowToFrame;
    if (!base.autoZoomToFit && !fitWindow) dontChangeZoomSizeRB->setChecked(true);
    if (base.autoZoomToFit) autoZoomToFitRB->setChecked(true);
    if (fitWindow) fitWindowToFrameRB->setChecked(true);
    const bool ask = options == nullptr || options->showScanTypeDialog;
    askScanTypeRB->setChecked(ask);
    doNotAskScanTypeRB->setChecked(!ask);
    putImage2ProfileChBx->setChecked(base.storeNModelImage);
    showWarningsChBx->setChecked(base.showProfilingWarnings);
    {
        const QSignalBlocker blocker(maxPreviewCacheSlider);
        const int64_t steps = base.maxPreviewCacheSize / kPreviewCacheStep;
        maxPreviewCacheSlider->setValue(int(std::clamp<int64_t>(steps, maxPreviewCacheSlider->minimum(),
                                                                maxPreviewCacheSlider->maximum())));
    }
    maxPreviewCacheSliderChange();
}

void OptionsDialog::maxPreviewCacheSliderChange() {
    const EditorWindowInfo& editor = currentEditorWindowInfo();
    maxPreviewCacheModeLabel->setText(editor.previewViewerModeName());
    const bool comparison = editor.previewFreqImageKind() != 0;
    const BrelkaVideoOptions* options = applicationOptions();
    const int radius = options != nullptr ? options->playbackRadius : 5;
    maxPreviewCacheRadiusLabel->setText(radius == 5 ? translated("All frames")
                                                    : translated("%1 frames").arg(2 * radius + 1));
    const Image* frame = editor.sourceFrame();
    const QSize size = frame != nullptr ? QSize(int(frame->width()), int(frame->height())) : QSize(0, 0);
    const bool alpha = frame != nullptr && frame->hasFourthPlane();
    // Without an editor window there is no frame to name.
    maxPreviewCacheResolutionLabel->setText(frame == nullptr ? QString()
                                                             : QStringLiteral("%1x%2%3")
                                                                   .arg(size.width())
                                                                   .arg(size.height())
                                                                   .arg(alpha ? translated(" (with alpha channel)")
                                                                              : QString()));
    const PreviewCacheCapacityT capacity = PreviewManager::cacheCapacity(
        int64_t(maxPreviewCacheSlider->value()) * kPreviewCacheStep, size, QSize(640, 480), comparison, alpha, radius);
    QString text = QStringLiteral("<body>") + capacity.label;
    if (int(capacity.temporalMode) == 0) {
        if (radius < 2) {
            text += QStringLiteral("<br/><i>") + translated("(for better experience increase the cache size)") +
                    QStringLiteral("</i>");
        } else {
            text += QStringLiteral("&nbsp;&nbsp;<i>") +
                    translated("(for better experience increase<br/>the Preview cache size or decrease the "
                               "number<br/>of frames used by the Play function in playback)") +
                    QStringLiteral("</i>");
        }
    }
    text += QStringLiteral("</body>");
    maxPreviewCacheLabel->setText(translated("%1 MB").arg(maxPreviewCacheSlider->value() * 50));
    maxPreviewCacheCapacityLabel->setText(text);
}

void OptionsDialog::resetProfileDirButtonClick() { profileEdit->setDir(defaultProfileFolder()); }

void OptionsDialog::resetPresetDirButtonClick() { presetEdit->setDir(defaultPresetFolder()); }

void OptionsDialog::setControlsActive() { BaseOptionsDialog::setControlsActive(); }

int OptionsDialog::currentHelpTopic() const {
    QWidget* tab = optionsPageControl->currentWidget();
    if (tab == generalTab) return 1310;
    if (tab == profilingTab) return 1330;
    if (tab == performanceTab) return 1370;
    if (tab == foldersTab) return 1360;
    return 0;
}

void OptionsDialog::onHelpShortcutActivated() {
    const int topic = currentHelpTopic();
    if (topic != 0) openHelpTopic(QString::number(topic));
}

bool OptionsDialog::okButtonClick() {
    if (!BaseOptionsDialog::okButtonClick()) return false;
    const QString message = checkFolders({profileEdit, presetEdit});
    if (!message.isEmpty()) {
        optionsPageControl->setCurrentWidget(foldersTab);
        showInformation(message);
        return false;
    }
    BrelkaVideoOptions* options = applicationOptions();
    if (options != nullptr) {
        controlsToOptions(*options);
        bool saved = false;
        {
            OptionsAccess access(*options, true);
            saved = access.granted() && options->saveToStore(hostInfo().hostKind() != 2, true);
        }
        if (saved) {
            options->publishChanges();
        } else {
            showInformation(QString::fromLatin1(kSaveConflictMessage));
            reloadOptions(true);
        }
    }
    accept();
    return true;
}

void OptionsDialog::showEvent(QShowEvent* event) {
    if (BrelkaVideoOptions* options = applicationOptions()) optionsToControls(*options);
    optionsPageControl->setCurrentWidget(generalTab);
    // The core items run from 1 to the number of logical processors.
    if (cpuGroupBox != nullptr) cpuGroupBox->setVisible(coresCombo->count() > 1);
    setControlsActive();
    BaseOptionsDialog::showEvent(event);
}

}  // namespace brelka
