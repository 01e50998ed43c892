// CommonSidePanel: the base of the side panels in the right-hand column of an editor page.
// It links the panel to its owner page, offers four ready-made viewer-mode menus for the
// panels' group headers, the undo and redo menus that check every entry up to the hovered
// one, hides the colour-only viewer modes for a monochrome source image, updates the scroll
// buttons of the enclosing scroll panel and makes the standard wiring to the editor window.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QWidget>

class QAbstractSlider;

namespace brelka {

class ActionsMenu;
class BaseFiltrationTaskEditorForm;
class CommonEditorPage;
class ZkTask;

class CommonSidePanel : public QWidget, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit CommonSidePanel(QWidget* parent = nullptr);
    ~CommonSidePanel() override;

    // The window's source, controls-state and task signals to the slots, and each viewer-mode
    // menu kept in step with the page's viewer mode both ways. The concrete panels call it.
    virtual void attach();

    CommonEditorPage* page() const { return page_; }
    void setPage(CommonEditorPage* page) { page_ = page; }
    BaseFiltrationTaskEditorForm* editorWindow() const;
    ZkTask* task() const;

    ActionsMenu* frequencyModesMenu() const { return frequencyModesMenu_; }
    ActionsMenu* yModesMenu() const { return yModesMenu_; }
    ActionsMenu* crModesMenu() const { return crModesMenu_; }
    ActionsMenu* cbModesMenu() const { return cbModesMenu_; }
    ActionsMenu* undoMenu() const { return undoMenu_; }
    ActionsMenu* redoMenu() const { return redoMenu_; }

signals:
    void switchToAdvancedModeRequested();
    void sliderAnimationRequested(QAbstractSlider* slider);

protected slots:
    virtual void onTaskChanged(brelka::ZkTask* oldTask, brelka::ZkTask* newTask);
    virtual void onAfterTaskChanged() {}
    // On a new main image: the colour-only entries follow whether the source has colour.
    virtual void onSrcImageChanged(bool mainImageChanged);
    virtual void updateControlsState() {}
    void onUndoRedoMenuAboutToShow();
    void onUndoRedoMenuAboutToHide();
    // Checks every entry of the hovered entry's menu up to it and unchecks the later ones:
    // undoing to an entry undoes all the entries above it as well.
    void onUndoRedoActionHovered();
    // A history entry of the undo or redo menu was chosen (the sender is its action).
    virtual void onUndoRedoActionTriggered() {}
    void onScrollAvailabilityMayBeChanged();

protected:
    // Wires every enabled entry of the freshly filled undo and redo menus: hovering checks the
    // entries up to it, choosing it calls onUndoRedoActionTriggered.
    void connectHistoryEntries();

private:
    CommonEditorPage* page_ = nullptr;
    ActionsMenu* frequencyModesMenu_ = nullptr;
    ActionsMenu* yModesMenu_ = nullptr;
    ActionsMenu* crModesMenu_ = nullptr;
    ActionsMenu* cbModesMenu_ = nullptr;
    ActionsMenu* undoMenu_ = nullptr;
    ActionsMenu* redoMenu_ = nullptr;
};

}  // namespace brelka
