/*
 * Moves the preferences between a BaseOptions object and the form: optionsToControls fills the
 * controls, controlsToOptions writes them back, and setControlsActive enables the rows that the
 * radio buttons select. The default profile and preset are held as paths in defaultProfilePath_
 * and defaultPresetPath_; the edits just display them, so a changed path needs showProfilePath or
 * showPresetPath afterwards. The update row follows the process-wide UpdateChecker, which may be
 * absent, and reads its state from applicationOptions(), not from the object handed to
 * optionsToControls.
 */
#include "ui/dialogs/base_options_dialog.h"

#include "app/application.h"
#include "app/base_options.h"
#include "app/remembered_folders.h"
#include "app/update_checker.h"
#include "app/update_versions.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/profile/files/profile_texts.h"
#include "host/user_guide.h"
#include "ui/common/dialog_placement.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_boxes.h"
#include "ui/common/web_links.h"
#include "ui/widgets/controls/folder_menu.h"
#include "ui/widgets/style/application_stylist.h"

#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLayout>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

namespace brelka {
namespace {

constexpr char kContext[] = "BaseOptionsDialog";

QString translated(const char* text) { return QCoreApplication::translate(kContext, text); }

constexpr char kNoProfilesMessage[] =
    "Brelka Video could not find any profiles in the assigned Profile folder:\n %1\n\n"
    "Please either put some profiles to that folder or adjust its location using the Preferences dialog:\n"
    "  menu Tools > Preferences > Folders > Profile folder";
constexpr char kNoPresetsMessage[] =
    "Brelka Video could not find any presets in the assigned Preset folder:\n %1\n\n"
    "Please either put some presets to that folder or adjust its location using the Preferences dialog:\n"
    "  menu Tools > Preferences > Folders > Preset folder";

// The preferences object of the process, for the update checker's state.
const BaseOptions* processOptions() { return applicationOptions(); }

// Without a preferences object checking counts as inactive, so code that runs after a true result
// may use the object without a null check.
bool checkingActive() {
    const BaseOptions* options = processOptions();
    return options != nullptr && updateCheckingActive(*options);
}

// The process-wide manual flag stays set after a manual check that succeeded, so it counts
// as a running check only while the checker is busy.
bool manualCheckRunning() {
    const UpdateChecker* checker = updateChecker();
    return manualUpdateCheckRunning.load() && checker != nullptr && !checker->idle();
}

}  // namespace

// Wires the form and draws the update state; the option values come from optionsToControls and the
// enabled states from setControlsActive. The dialog is counted in openPreferencesDialogs until the
// destructor takes it off again.
BaseOptionsDialog::BaseOptionsDialog(QWidget* parent, int initialPage)
    : QDialog(dialogParent(parent, false)), DPICapable(this) {
    ++openPreferencesDialogs;
    setupUi(this);
    optionsVerticalLayout->setContentsMargins(16, 14, 16, 1);
    initialPage_ = initialPage;

    connect(buttonBox, &QDialogButtonBox::accepted, this, &BaseOptionsDialog::okButtonClick);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    optionsPageControl->setUsesScrollButtons(false);
    optionsPageControl->setElideMode(Qt::ElideNone);
    optionsPageControl->zkTabBar()->setBold(false);

    profileNameEdit->setExtension(QStringLiteral("dnp"));
    profileNameEdit->setButtonIconName(QStringLiteral("ProfilePopupButton%1.png"));
    profileNameEdit->setEmptyFolderMessage(QString::fromLatin1(kNoProfilesMessage));
    profileNameEdit->setNavigateToolTip(QStringLiteral("Click to see profiles list"));
    if (QLayout* margins = profileNameEdit->layout()) margins->setContentsMargins(6, 0, 0, 0);
    profileNameEdit->setFolderTitle(translated("Profile Folder"));
    connect(profileNameEdit, &FileNameEditWithPopup::beforeShowMenu, this, &BaseOptionsDialog::profileEditBeforeShowMenu);
    connect(profileNameEdit, &FileNameEditWithPopup::fileSelected, this, &BaseOptionsDialog::selectProfile);
    connect(profileLoadBtn, &QToolButton::clicked, this, &BaseOptionsDialog::profileLoadBtnClick);
    // clicked comes from the user's action and not from setChecked(), so filling the radio buttons
    // in optionsToControls does not run setControlsActive.
    connect(useSpecifiedProfileRB, &QRadioButton::clicked, this, &BaseOptionsDialog::setControlsActive);
    connect(doNotLoadProfileRB, &QRadioButton::clicked, this, &BaseOptionsDialog::setControlsActive);

    presetNameEdit->setExtension(QStringLiteral("kfp"));
    presetNameEdit->setButtonIconName(QStringLiteral("PresetPopupButton%1.png"));
    presetNameEdit->setEmptyFolderMessage(QString::fromLatin1(kNoPresetsMessage));
    presetNameEdit->setNavigateToolTip(QStringLiteral("Click to see filter presets list"));
    presetNameEdit->setSectionsFromSubfolders(true);
    presetNameEdit->setFolderOrder(&presetFolderOrder);
    presetNameEdit->setFolderTitle(translated("Preset Folder"));
    if (QLayout* margins = presetNameEdit->layout()) margins->setContentsMargins(6, 0, 0, 0);
    connect(presetNameEdit, &FileNameEditWithPopup::beforeShowMenu, this, &BaseOptionsDialog::presetEditBeforeShowMenu);
    connect(presetLoadBtn, &QToolButton::clicked, this, &BaseOptionsDialog::presetLoadBtnClick);
    connect(presetNameEdit, &FileNameEditWithPopup::fileSelected, this, &BaseOptionsDialog::selectPreset);
    connect(useSpecifiedPresetRB, &QRadioButton::clicked, this, &BaseOptionsDialog::setControlsActive);
    connect(doNotLoadPresetRB, &QRadioButton::clicked, this, &BaseOptionsDialog::setControlsActive);

    connect(checkForUpdatesButton, &QToolButton::clicked, this, &BaseOptionsDialog::checkForUpdatesButtonClick);
    if (UpdateChecker* checker = updateChecker()) {
        checkerConnections_ = {
            connect(checker, &UpdateChecker::currentVerUpToDate, this, &BaseOptionsDialog::onUpdateCurrentVerUpToDate),
            connect(checker, &UpdateChecker::newVerAvailable, this, &BaseOptionsDialog::onUpdateNewVerAvailable),
            connect(checker, &UpdateChecker::connectionError, this, &BaseOptionsDialog::onUpdateConnectionError),
            connect(checker, &UpdateChecker::serverError, this, &BaseOptionsDialog::onUpdateServerError),
        };
    }
    curVersionLabel->setText(QString::fromLatin1(kInstalledVersion));
    // The latest version comes from the update feed: shown as written.
    newVersionLabel->setTextFormat(Qt::PlainText);
    // Has to come after the label's text format is set, because it may write a version taken from
    // the feed.
    showInitialUpdateState();

    // Just the interval is set; the timer is not started here.
    progressTimer.setInterval(100);
    connect(&progressTimer, &QTimer::timeout, this, &BaseOptionsDialog::onProgressTimerTimeout);

    // The shortcut is created only when the guide is present, so otherwise this dialog does not
    // claim F1.
    if (userGuidePresent()) {
        helpShortcut_ = new QShortcut(QKeySequence(QStringLiteral("F1")), this, nullptr, nullptr, Qt::WindowShortcut);
        connect(helpShortcut_, &QShortcut::activated, this, &BaseOptionsDialog::onHelpShortcutActivated);
    }
}

BaseOptionsDialog::~BaseOptionsDialog() {
    // The runner first: it stops a running job of the benchmark and waits for it.
    delete benchmarkRunner_;
    benchmarkRunner_ = nullptr;
    // Released after the runner, whose job may use the benchmark until it has stopped.
    benchmark_.reset();
    // Cut here, while the object is still a complete BaseOptionsDialog; the QObject base would do
    // it only after this class's members are gone.
    for (const QMetaObject::Connection& connection : checkerConnections_) disconnect(connection);
    --openPreferencesDialogs;
}

// Draws the update row as the dialog opens. With checking inactive the labels are blank; with a
// busy checker the row shows "checking..." until a result slot replaces it; otherwise the stored
// version is compared with the installed one and shown through the same slots that handle live
// results.
void BaseOptionsDialog::showInitialUpdateState() {
    const BaseOptions* options = processOptions();
    UpdateChecker* checker = updateChecker();
    if (!checkingActive()) {
        if (!manualCheckRunning()) checkForUpdatesButton->setEnabled(true);
        downloadUpdateLabel->clear();
        newVersionLabel->clear();
        return;
    }
    if (checker == nullptr || checker->idle()) {
        bool error = false;
        // options is not null here, as checkingActive() has returned true. A stored version that
        // cannot be compared, or is older than the installed one, is not shown: with 5.6.2
        // installed, a stored 5.6.1 leaves the label alone.
        const int order = compareVersions(options->availableUpdateVer, QString::fromLatin1(kInstalledVersion), error);
        if (error || order < 0) {
            if (!manualCheckRunning()) checkForUpdatesButton->setEnabled(true);
        } else if (order == 0) {
            onUpdateCurrentVerUpToDate();
        } else {
            onUpdateNewVerAvailable(options->availableUpdateVer, options->availableUpdateDownloadUrl,
                                    options->availableUpdateAcquireUrl);
        }
        return;
    }
    checkForUpdatesButton->setEnabled(false);
    downloadUpdateLabel->clear();
    newVersionLabel->setText(QStringLiteral("checking..."));
}

// --- rows ---

void BaseOptionsDialog::controlsToOptions(BaseOptions& options) {
    options.defaultNoiseProfile = defaultProfilePath_;
    // 3 means the specified profile and 0 none; 255 is written when neither button is checked.
    // optionsToControls treats any value except 3 as none, so 255 selects the same button as 0.
    options.defProfileMethod = useSpecifiedProfileRB->isChecked() ? 3 : doNotLoadProfileRB->isChecked() ? 0 : 255;
    options.defAutoFineTune = autoFineTuneChBx->isChecked();
    options.defaultPreset = defaultPresetPath_;
    // The preset row uses 1, not 3, for a specified file.
    options.defPresetMethod = useSpecifiedPresetRB->isChecked() ? 1 : doNotLoadPresetRB->isChecked() ? 0 : 255;
    const bool performanceChanged = performanceControlsToOptions(options);
    options.checkForUpdates = checkForUpdatesCheckBox->isChecked();
    // Emitted when performanceControlsToOptions reported a change. The folder fields and the ones
    // after them are not written yet at this point, so a directly connected slot must not rely on
    // them.
    if (performanceChanged) emit performanceParamsChanged();
    // The options hold folders with the platform's separators and the edits use "/": on Windows
    // "C:/Profiles" in the edit is stored with a backslash, and optionsToControls converts it
    // back.
    options.profileDir = QDir::toNativeSeparators(profileEdit->dir());
    options.presetDir = QDir::toNativeSeparators(presetEdit->dir());
    options.showPresetInfoOnLoad = showPresetInfoCheckBox->isChecked();
    options.independentOpenSaveDir = independentLoadSaveCheckBox->isChecked();
    options.independentImProfPresDir = independentImProfPresChBx->isChecked();
}

void BaseOptionsDialog::optionsToControls(const BaseOptions& options) {
    checkForUpdatesCheckBox->setChecked(options.checkForUpdates);
    // The member is set before showProfilePath, which displays the member and not the option; the
    // preset below follows the same order.
    defaultProfilePath_ = options.defaultNoiseProfile;
    showProfilePath();
    (options.defProfileMethod == 3 ? useSpecifiedProfileRB : doNotLoadProfileRB)->setChecked(true);
    autoFineTuneChBx->setChecked(options.defAutoFineTune);
    defaultPresetPath_ = options.defaultPreset;
    showPresetPath();
    (options.defPresetMethod == 1 ? useSpecifiedPresetRB : doNotLoadPresetRB)->setChecked(true);
    performanceOptionsToControls(options);
    profileEdit->setDir(QDir::fromNativeSeparators(options.profileDir));
    presetEdit->setDir(QDir::fromNativeSeparators(options.presetDir));
    showPresetInfoCheckBox->setChecked(options.showPresetInfoOnLoad);
    independentLoadSaveCheckBox->setChecked(options.independentOpenSaveDir);
    independentImProfPresChBx->setChecked(options.independentImProfPresDir);
}

void BaseOptionsDialog::showProfilePath() { profileNameEdit->setFile(defaultProfilePath_, false, false); }

void BaseOptionsDialog::showPresetPath() { presetNameEdit->setFile(defaultPresetPath_, false, false); }

void BaseOptionsDialog::setControlsActive() {
    const bool profile = useSpecifiedProfileRB->isChecked();
    profileLoadBtn->setEnabled(profile);
    profileNameEdit->setEnabled(profile);
    // This box needs both the radio button and a path: an empty path leaves it disabled even with
    // the specified profile selected.
    autoFineTuneChBx->setEnabled(profile && !defaultProfilePath_.isEmpty());
    const bool preset = useSpecifiedPresetRB->isChecked();
    presetLoadBtn->setEnabled(preset);
    presetNameEdit->setEnabled(preset);
    performanceControlsActive();
}

// Resolves a choice that has no file: with an empty path and the "use specified" button checked,
// the selection moves to "do not load", so that controlsToOptions then writes method 0. The two
// rows are handled independently, and the result is true in either case.
bool BaseOptionsDialog::okButtonClick() {
    if (defaultProfilePath_.isEmpty() && useSpecifiedProfileRB->isChecked()) {
        // The other button is checked first because Qt refuses to uncheck the checked button of an
        // exclusive group.
        doNotLoadProfileRB->setChecked(true);
        useSpecifiedProfileRB->setChecked(false);
    }
    if (defaultPresetPath_.isEmpty() && useSpecifiedPresetRB->isChecked()) {
        doNotLoadPresetRB->setChecked(true);
        useSpecifiedPresetRB->setChecked(false);
    }
    return true;
}

// --- default profile and preset ---

void BaseOptionsDialog::profileLoadBtnClick() {
    const QString path = openFileDialog(this, translated("Load Device Noise Profile"), profileLoadFolder(true),
                                        translated("Brelka Image Device Noise Profile (*.dnp)"));
    // An empty result, as after a cancelled dialog, keeps the current profile.
    if (path.isEmpty()) return;
    defaultProfilePath_ = path;
    showProfilePath();
    setControlsActive();
}

// setControlsActive has to follow the new path, because the fine-tune box depends on whether the
// path is empty.
void BaseOptionsDialog::selectProfile(const QString& path) {
    defaultProfilePath_ = path;
    showProfilePath();
    setControlsActive();
}

// rootFolder is an output: the menu gets the folder now in the folder edit, even when it has not
// been written to the options yet. The connection must stay direct, as a queued call could not
// write to the sender's string.
void BaseOptionsDialog::profileEditBeforeShowMenu(QString& rootFolder) { rootFolder = profileEdit->dir(); }

void BaseOptionsDialog::presetLoadBtnClick() {
    const QString path = openFileDialog(this, translated("Load Filter Preset"), presetLoadFolder(true),
                                        translated("Brelka Image Filter Preset (*.kfp)"));
    if (!path.isEmpty()) selectPreset(path);
}

// Loads the preset as a trial: the record is dropped on return and just the path is kept. A file
// that does not load brings a message and leaves the old default in place.
void BaseOptionsDialog::selectPreset(const QString& path) {
    UserFilterParameters record{};
    // The array is a named variable because the pointer from constData() must stay valid during
    // the load.
    const QByteArray file = QFile::encodeName(path);
    const PresetReadResult result = loadFilterPresetFile(record, file.constData());
    if (result != PresetReadResult::Loaded) {
        showInformation(presetLoadErrorText(file.toStdString(), result));
        return;
    }
    defaultPresetPath_ = path;
    showPresetPath();
    setControlsActive();
}

void BaseOptionsDialog::presetEditBeforeShowMenu(QString& rootFolder) { rootFolder = presetEdit->dir(); }

// --- update checking ---

void BaseOptionsDialog::checkForUpdatesButtonClick() {
    UpdateChecker* checker = updateChecker();
    if (checker == nullptr) return;
    // The row changes before the check starts, so a result delivered during the call is not
    // overwritten by "checking...".
    checkForUpdatesButton->setEnabled(false);
    downloadUpdateLabel->clear();
    newVersionLabel->setText(QStringLiteral("checking..."));
    checker->checkForUpdates(true);
}

// A result ends the check that was running (a new check abandons the reply of the one
// before), so the results enable "Check Now" again.
void BaseOptionsDialog::onUpdateCurrentVerUpToDate() {
    // A result that arrives while checking is inactive changes neither the button nor the labels;
    // the other result slots begin with the same test.
    if (!checkingActive()) return;
    checkForUpdatesButton->setEnabled(true);
    newVersionLabel->setText(QString::fromLatin1(kInstalledVersion));
}

// The unnamed second argument, the download address, is not used; the link leads to the acquire
// address.
void BaseOptionsDialog::onUpdateNewVerAvailable(QString version, QString, QString acquireUrl) {
    if (!checkingActive()) return;
    checkForUpdatesButton->setEnabled(true);
    newVersionLabel->setText(version);
    QUrl address(acquireUrl);
    // Added before the encoding below, so that the new query item is encoded and escaped together
    // with the rest of the address.
    addSourceParameter(address, QStringLiteral("c"));
    // The address comes from the update feed: percent-encoded and escaped, so that none of
    // its characters becomes markup and the link still leads to the same address.
    const QString href = address.toString(QUrl::FullyEncoded).toHtmlEscaped();
    const ApplicationStylist* stylist = ApplicationStylist::current();
    const QString color = stylist != nullptr ? stylist->colors().linkSet2Color : QString();
    // The three texts have to go in with one arg() call: the encoded address can contain sequences
    // such as "%20", which a later separate arg() would take for a place marker.
    downloadUpdateLabel->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2; \">%3</a>")
                                     .arg(href, color.toHtmlEscaped(), QStringLiteral("purchase")));
}

// Common end of both error slots. The link is cleared because it belongs to an earlier result, and
// the error text takes the place of the version.
void BaseOptionsDialog::onUpdateFinishedWithError(const QString& text) {
    if (!checkingActive()) return;
    checkForUpdatesButton->setEnabled(true);
    downloadUpdateLabel->clear();
    newVersionLabel->setText(text);
}

// The signal's own text is dropped; the label shows fixed words instead.
void BaseOptionsDialog::onUpdateConnectionError(QString) { onUpdateFinishedWithError(QStringLiteral("connection error")); }

void BaseOptionsDialog::onUpdateServerError() { onUpdateFinishedWithError(QStringLiteral("server error")); }

}  // namespace brelka
