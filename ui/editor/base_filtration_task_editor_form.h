// BaseFiltrationTaskEditorForm: the base of the editor window. It holds the task, the editor
// mode, the preferences re-check timer and the signals that tie the pages, side panels and
// toolbars to the window; the concrete window builds the form and owns the pages. The window
// also answers the dialogs' reads of the open editor (EditorWindowInfo) and registers itself,
// with them, as the current editor window while it is open.
#pragma once

#include "ui/common/editor_window_info.h"
#include "ui/common/meta_types.h"
#include "ui/widgets/style/dpi_capable.h"

#include "app/application.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>

class QCloseEvent;
class QEventLoop;

namespace brelka {

class CommonEditorPage;
class MainMenu;
class NavigatorSidePanel;
class PreviewManager;
class VariantGUIManager;
class ZkTask;
class ZoomView;
struct UserFilterParameters;

// Page numbers: the view index of currentViewIndexChanging and currentViewIndexChanged.
// Only the noise-profile and filter-settings pages exist in this editor.
enum EditorPageNumber : int {
    kInputPage = 0,
    kProfilePage = 1,
    kPreviewPage = 2,
    kOutputPage = 3,
};
inline constexpr int kEditorPageCount = 4;

// Bits of the flags the window is opened with (the host passes 0).
inline constexpr int kAskScanTypeAlways = 1 << 2;
inline constexpr int kShowNotificationOnce = 1 << 3;

class BaseFiltrationTaskEditorForm : public QMainWindow, public DPICapable, public EditorWindowInfo {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    static constexpr int kRecheckOptionsIntervalMs = 1000;

    BaseFiltrationTaskEditorForm(QWidget* parent, int openFlags);
    ~BaseFiltrationTaskEditorForm() override;

    // ---- virtual operations -----------------------------------------------------------------
    // Stores the task and tells the pages (see the signals); the concrete window also moves
    // its own connections from the old task to the new one.
    virtual void setTask(ZkTask* task);
    virtual QString windowTitleText() const = 0;
    // Stores the text and value for the window title and sets the composed title.
    virtual void setLastOperation(const QString& text, int64_t value) = 0;
    // The page number of the current mode tab.
    virtual int currentViewIndex() const = 0;
    virtual void showPage(int pageNumber) = 0;
    virtual bool isCurrentPage(const CommonEditorPage* page) const = 0;
    // Null for a page number that has no page.
    virtual CommonEditorPage* page(int pageNumber) const = 0;
    virtual CommonEditorPage* currentPage() const = 0;
    virtual ZoomView* currentMainView() const = 0;
    // Stores the mode and emits editorModeChanged() when it changes.
    virtual void setEditorMode(int mode);
    // What the frame-thumbnails model answers for its data role 264.
    virtual int thumbsModelValue() const = 0;
    virtual int minDustAndScratchesRadius(const UserFilterParameters& settings) const = 0;
    virtual int minRepeatedFramesRadius(const UserFilterParameters& settings) const = 0;
    virtual void afterShow() = 0;
    virtual int pageWidgetValue() const = 0;
    virtual PreviewManager* previewManager() const = 0;

    // ---- state ------------------------------------------------------------------------------
    ZkTask* task() const { return task_; }
    int editorMode() const override { return editorMode_; }
    int openFlags() const { return openFlags_; }
    MainMenu* mainMenu() const { return mainMenu_; }
    VariantGUIManager* variantManager() const { return variantManager_; }
    NavigatorSidePanel* navigator() const { return navigator_; }
    bool inSetTask() const { return inSetTask_; }
    bool inEventLoop() const { return inEventLoop_; }

    // Shows the window application-modal and runs its loop until it closes: a local loop
    // when the calling thread already runs one, else the application's main loop.
    void run();

    // ---- what the dialogs read (EditorWindowInfo) ----------------------------------------------
    // The task's current filter settings, or the built-in ones without a task.
    const UserFilterParameters& currentFilterSettings() const override;
    // The task's current frame, or null without a task or frame.
    const Image* sourceFrame() const override;
    int featureFlags() const override { return openFlags_; }
    // The filter-settings page's viewer mode: 0 while there is no such page.
    int previewViewerMode() const override;
    QString previewViewerModeName() const override;
    int previewFreqImageKind() const override;

signals:
    void taskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask);
    void afterTaskChanged();
    void controlsStateChanged();
    void srcImageChanging(brelka::Bool& allowChange);
    void beforeSrcImageChanged();
    void srcImageChanged(bool mainImageChanged);
    void optionsChanged();
    void taskChangedEmittedByQueue();
    // Once, from the concrete constructor, before the stored mode is applied; receivers may
    // raise it.
    void beforeDefaultEditorModeSet(int& defaultEditorMode);
    void editorModeChanged();
    // A receiver that sets `lock` vetoes the tab change.
    void currentViewIndexChanging(int newIndex, bool& lock);
    void currentViewIndexChanged();
    // `allowClose` starts true; a receiver that clears it keeps the window open.
    void formClosing(brelka::Bool& allowClose);
    void formClosed();
    void showNormalAsyncReq(QString message);

public slots:
    // Emits controlsStateChanged(), then the main menu refreshes its items and separators.
    virtual void updateControlsState();
    virtual void emitSrcImageChanging(brelka::Bool& allowChange);
    virtual void emitBeforeSrcImageChanged();
    virtual void emitSrcImageChanged(bool mainImageChanged);
    virtual void emitOptionsChanged();
    virtual void emitTaskChangedEmittedByQueue();
    // The navigator belongs to the concrete window; the base has none to act on.
    virtual void toggleNavigator();
    virtual void onNavigatorPositionChangedFromMenu();
    virtual void onNavigatorPositionChangedFromNavigator();

private slots:
    void onRecheckOptionsTimeout();

protected:
    void closeEvent(QCloseEvent* event) override;
    void setMainMenu(MainMenu* menu) { mainMenu_ = menu; }
    void setVariantManager(VariantGUIManager* manager) { variantManager_ = manager; }
    void setNavigator(NavigatorSidePanel* navigator) { navigator_ = navigator; }
    bool modeRequestPending() const { return modeRequestPending_; }
    // The main view of the page that was current before the last tab change.
    ZoomView* previousMainView() const { return previousMainView_; }
    void setPreviousMainView(ZoomView* view) { previousMainView_ = view; }

private:
    QTimer recheckOptionsTimer_;
    int editorMode_ = kAdvancedMode;
    bool inEventLoop_ = false;
    QEventLoop* eventLoop_ = nullptr;
    bool modeRequestPending_ = false;
    int openFlags_ = 0;
    NavigatorSidePanel* navigator_ = nullptr;
    ZkTask* task_ = nullptr;
    ZoomView* previousMainView_ = nullptr;
    MainMenu* mainMenu_ = nullptr;
    VariantGUIManager* variantManager_ = nullptr;
    bool inSetTask_ = false;
    // run() runs the application's main loop for this window.
    bool inMainLoop_ = false;
    // The preferences' take-over handler that was installed before this window's.
    OptionsChangedHandler previousOptionsHandler_;
};

// The open editor window (the one pointer of dialog_placement.h), typed; null when none.
BaseFiltrationTaskEditorForm* currentEditorForm();
// Names the window, with its reads, as the current editor window (null clears it).
void setCurrentEditorForm(BaseFiltrationTaskEditorForm* form);

// Names a window as the current editor window for a scope and then restores the previous
// one (the concrete constructor holds one while it builds the window).
class CurrentEditorFormScope {
public:
    explicit CurrentEditorFormScope(BaseFiltrationTaskEditorForm* form);
    ~CurrentEditorFormScope();
    CurrentEditorFormScope(const CurrentEditorFormScope&) = delete;
    CurrentEditorFormScope& operator=(const CurrentEditorFormScope&) = delete;

private:
    QPointer<QWidget> previous_;
};

}  // namespace brelka
