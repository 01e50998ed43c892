/*
 * Carries the editor window's events to its pages as signals and runs the window until it closes.
 * setTask, the option re-check and closeEvent each emit signals that pages and panels react to, so
 * the order of the emits is part of the contract. run and closeEvent work as a pair: run records
 * which loop it started, and closeEvent ends that loop. The functions at the end keep one shared
 * pointer to the current editor window.
 */
#include "ui/editor/base_filtration_task_editor_form.h"

#include "engine/core/user_filter_parameters.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_manager.h"
#include "host/tasks/zk_task.h"
#include "ui/common/dialog_placement.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/viewer_modes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QThread>

namespace brelka {

BaseFiltrationTaskEditorForm::BaseFiltrationTaskEditorForm(QWidget* parent, int openFlags)
    : QMainWindow(dialogParent(parent)), DPICapable(this), recheckOptionsTimer_(this), openFlags_(openFlags) {
    recheckOptionsTimer_.setObjectName(QStringLiteral("recheckOptionsTimer"));
    // Preferences reloaded from another instance reach the window's optionsChanged().
    previousOptionsHandler_ = setOptionsChangedHandler([this](BrelkaVideoOptions&) { emitOptionsChanged(); });
    // The first check runs now instead of one interval later. The handler above is already in
    // place, so a reload found here goes through it too.
    onRecheckOptionsTimeout();
    connect(&recheckOptionsTimer_, &QTimer::timeout, this, &BaseFiltrationTaskEditorForm::onRecheckOptionsTimeout);
    recheckOptionsTimer_.start(kRecheckOptionsIntervalMs);
}

BaseFiltrationTaskEditorForm::~BaseFiltrationTaskEditorForm() {
    recheckOptionsTimer_.stop();
    // The installed handler captures this window, so it must not outlive it. Handlers are saved
    // and put back like a stack: windows whose lifetimes overlap have to be destroyed in reverse
    // order of construction.
    setOptionsChangedHandler(std::move(previousOptionsHandler_));
    if (currentEditorWindow() == this) setCurrentEditorWindow(nullptr);
}

void BaseFiltrationTaskEditorForm::setTask(ZkTask* task) {
    inSetTask_ = true;
    ZkTask* oldTask = task_;
    task_ = task;
    // Receivers run while inSetTask_ is true and task_ already holds the new task; the old one is
    // passed along so that they can disconnect from it.
    emit taskChanged(oldTask, task);
    if (task != nullptr) {
        task->setEditorValues(0, task->startPage());
        // A start page of -1 means no page is asked for. With 2, the flag stays true through the
        // image and control updates below, and then showPage(2) opens the filter-settings page.
        modeRequestPending_ = task->startPage() != -1;
    } else {
        modeRequestPending_ = false;
    }
    emitSrcImageChanged(true);
    setLastOperation(QString(), -1);
    updateControlsState();
    if (modeRequestPending_) {
        showPage(int(task->startPage()));
        modeRequestPending_ = false;
    }
    emit afterTaskChanged();
    inSetTask_ = false;
}

void BaseFiltrationTaskEditorForm::setEditorMode(int mode) {
    if (mode == editorMode_) return;
    // Stored before the signal, because the pages read editorMode() in their handlers.
    editorMode_ = mode;
    emit editorModeChanged();
}

void BaseFiltrationTaskEditorForm::run() {
    setWindowModality(Qt::ApplicationModal);
    show();
    if (QThread::currentThread()->loopLevel() > 0) {
        QEventLoop loop;
        inEventLoop_ = true;
        // The pointer refers to a local object, so it is valid only while exec() runs and is
        // cleared straight afterwards.
        eventLoop_ = &loop;
        loop.exec();
        inEventLoop_ = false;
        eventLoop_ = nullptr;
    } else {
        inMainLoop_ = true;
        QApplication::exec();
        inMainLoop_ = false;
    }
    // The devices' working memory is not kept while no editor is open.
    if (GPUManager* manager = gpuLayerManager()) manager->releaseAll();
}

// ---- what the dialogs read ---------------------------------------------------------------------

const UserFilterParameters& BaseFiltrationTaskEditorForm::currentFilterSettings() const {
    if (task_ == nullptr) return factoryDefaultSettings();
    return task_->currentPreset().current;
}

const Image* BaseFiltrationTaskEditorForm::sourceFrame() const {
    return task_ != nullptr ? task_->workingImage() : nullptr;
}

int BaseFiltrationTaskEditorForm::previewViewerMode() const {
    // Without a filter-settings page the viewer is normal.
    const CommonEditorPage* preview = page(kPreviewPage);
    return preview != nullptr ? preview->viewerMode() : int(ModeNormal);
}

QString BaseFiltrationTaskEditorForm::previewViewerModeName() const {
    return viewerModeLongName(previewViewerMode());
}

int BaseFiltrationTaskEditorForm::previewFreqImageKind() const {
    return freqImageKindForViewerMode(previewViewerMode());
}

// ---- slots -------------------------------------------------------------------------------------

void BaseFiltrationTaskEditorForm::updateControlsState() {
    // Pages update their own items through the signal first; separators come last, when the items'
    // states are settled.
    emit controlsStateChanged();
    if (mainMenu_ != nullptr) {
        mainMenu_->updateItemsState();
        mainMenu_->tidyMenuSeparators();
    }
}

void BaseFiltrationTaskEditorForm::emitSrcImageChanging(Bool& allowChange) { emit srcImageChanging(allowChange); }

void BaseFiltrationTaskEditorForm::emitBeforeSrcImageChanged() { emit beforeSrcImageChanged(); }

void BaseFiltrationTaskEditorForm::emitSrcImageChanged(bool mainImageChanged) {
    emit srcImageChanged(mainImageChanged);
}

void BaseFiltrationTaskEditorForm::emitOptionsChanged() { emit optionsChanged(); }

void BaseFiltrationTaskEditorForm::emitTaskChangedEmittedByQueue() { emit taskChangedEmittedByQueue(); }

void BaseFiltrationTaskEditorForm::toggleNavigator() {}

void BaseFiltrationTaskEditorForm::onNavigatorPositionChangedFromMenu() {}

void BaseFiltrationTaskEditorForm::onNavigatorPositionChangedFromNavigator() {}

void BaseFiltrationTaskEditorForm::onRecheckOptionsTimeout() {
    // An open preferences dialog must not be overwritten by a reload.
    if (openPreferencesDialogs.load() > 0) return;
    reloadOptions(true);
}

void BaseFiltrationTaskEditorForm::closeEvent(QCloseEvent* event) {
    Bool allowClose = true;
    emit formClosing(allowClose);
    if (!allowClose) {
        event->ignore();
        return;
    }
    // Emitted before a loop is ended, so pages stop the task's thread and release their views
    // while the window is still whole.
    emit formClosed();
    if (inEventLoop_ && eventLoop_ != nullptr) {
        eventLoop_->quit();
    } else if (inMainLoop_ && QCoreApplication::instance() != nullptr) {
        // Only the loop this window runs is ended: a window that is not running (never run,
        // or shown by its owner) leaves the application alone.
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other != this && other->isVisible()) other->close();
        }
        QCoreApplication::quit();
    }
    event->accept();
}

// ---- the current editor window -------------------------------------------------------------------

BaseFiltrationTaskEditorForm* currentEditorForm() {
    // The cast gives null both when no window is registered and when the registered one is of
    // another type.
    return qobject_cast<BaseFiltrationTaskEditorForm*>(currentEditorWindow());
}

void setCurrentEditorForm(BaseFiltrationTaskEditorForm* form) { setCurrentEditorWindow(form, form); }

CurrentEditorFormScope::CurrentEditorFormScope(BaseFiltrationTaskEditorForm* form)
    : previous_(currentEditorWindow()) {
    setCurrentEditorForm(form);
}

CurrentEditorFormScope::~CurrentEditorFormScope() {
    // The guarded pointer turns null if the earlier window was destroyed during the scope; then
    // both arguments below are null and the registration is cleared.
    QWidget* previous = previous_.data();
    setCurrentEditorWindow(previous, dynamic_cast<const EditorWindowInfo*>(previous));
}

}  // namespace brelka
