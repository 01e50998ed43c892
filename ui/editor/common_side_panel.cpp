/*
 * Builds the viewer-mode and history menus shared by an editor page's side panels and keeps them
 * in step with the page and its window. The constructor works without a page; setPage has to come
 * before attach, which does the signal wiring and takes over the page's current mode. From then on
 * a mode chosen in a menu goes to the page, and the page's change signal sets that code in the
 * four mode menus. connectHistoryEntries wires the actions present when it is called, so it has to
 * follow the filling of the history menus.
 */
#include "ui/editor/common_side_panel.h"

#include "host/tasks/zk_task.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/side_panel_helpers.h"
#include "ui/editor/viewer_modes.h"
#include "ui/widgets/controls/actions_menu.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"

#include <QAction>

#include <initializer_list>

namespace brelka {
namespace {

// One viewer-mode entry: its code and whether a separator comes before it.
struct ModeEntry {
    int code;
    bool separatorBefore;
};

void fillModesMenu(ActionsMenu* menu, const QString& title, std::initializer_list<ModeEntry> entries) {
    menu->addGroup(0, true);
    menu->setSectionTitle(0, 0, title);
    menu->setIconsVisibleInMenu(true);
    for (const ModeEntry& entry : entries) {
        const QString iconName = viewerModeIconName(entry.code);
        const QString text =
            entry.code == ModeNormal ? CommonSidePanel::tr("Normal") : viewerModeLongName(entry.code);
        // An empty icon name stays empty, since adding the suffix to it would ask for a file
        // called just ".png".
        menu->addCodedAction(nullptr, entry.code, text, entry.separatorBefore, false,
                             iconName.isEmpty() ? QString() : iconName + QStringLiteral(".png"));
    }
}

// Finds the menu through the widgets the action was added to and takes the first one that is a
// QMenu. The answer is null for an action that sits in no menu.
QMenu* menuOf(QAction* action) {
    for (QWidget* widget : action->associatedWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) return menu;
    }
    return nullptr;
}

}  // namespace

CommonSidePanel::CommonSidePanel(QWidget* parent) : QWidget(parent), DPICapable(this) {
    frequencyModesMenu_ = new ActionsMenu(this);
    yModesMenu_ = new ActionsMenu(this);
    crModesMenu_ = new ActionsMenu(this);
    cbModesMenu_ = new ActionsMenu(this);
    undoMenu_ = new ActionsMenu(this);
    redoMenu_ = new ActionsMenu(this);
    // Both history menus share these two slots, which learn from sender() which menu is meant.
    for (ActionsMenu* menu : {undoMenu_, redoMenu_}) {
        connect(menu, &QMenu::aboutToShow, this, &CommonSidePanel::onUndoRedoMenuAboutToShow);
        connect(menu, &QMenu::aboutToHide, this, &CommonSidePanel::onUndoRedoMenuAboutToHide);
    }
    fillModesMenu(frequencyModesMenu_, tr("Frequency Components in Viewer"),
                  {{ChannelYFreq, false}, {ChannelCrFreq, false}, {ChannelCbFreq, false}, {ModeNormal, true},
                   {ChannelYCrCbLowSum, false}});
    const QString channels = tr("Channel Components in Viewer");
    fillModesMenu(yModesMenu_, channels,
                  {{ChannelYCrCbLowSum, false}, {ChannelYCrCb, false}, {ChannelYFreq, false}, {ModeNormal, true}});
    fillModesMenu(crModesMenu_, channels,
                  {{ChannelYCrCbLowSum, false}, {ChannelYCrCb, false}, {ChannelCrFreq, false}, {ModeNormal, true}});
    fillModesMenu(cbModesMenu_, channels,
                  {{ChannelYCrCbLowSum, false}, {ChannelYCrCb, false}, {ChannelCbFreq, false}, {ModeNormal, true}});
}

CommonSidePanel::~CommonSidePanel() = default;

BaseFiltrationTaskEditorForm* CommonSidePanel::editorWindow() const {
    return page_ != nullptr ? page_->editorWindow() : nullptr;
}

// Null as long as no page is set, because editorWindow() is null then too.
ZkTask* CommonSidePanel::task() const { return editorWindow() != nullptr ? editorWindow()->task() : nullptr; }

void CommonSidePanel::attach() {
    if (BaseFiltrationTaskEditorForm* window = editorWindow()) {
        connect(window, &BaseFiltrationTaskEditorForm::srcImageChanged, this, &CommonSidePanel::onSrcImageChanged);
        connect(window, &BaseFiltrationTaskEditorForm::controlsStateChanged, this,
                &CommonSidePanel::updateControlsState);
        connect(window, &BaseFiltrationTaskEditorForm::taskChanged, this, &CommonSidePanel::onTaskChanged);
        connect(window, &BaseFiltrationTaskEditorForm::afterTaskChanged, this, &CommonSidePanel::onAfterTaskChanged);
    }
    if (page_ == nullptr) return;
    for (ActionsMenu* menu : {frequencyModesMenu_, yModesMenu_, crModesMenu_, cbModesMenu_}) {
        // Only the mode goes over: the page's layout is no group index of the menu.
        connect(page_, &CommonEditorPage::viewerModeChanged, menu,
                [menu](int viewerMode, int) { menu->setCurrentActionCode(viewerMode); });
        // The lambda holds the page of this moment, so a later setPage does not redirect the
        // connection. A choice sent to the page comes back through the connection above; one of
        // the two setters must therefore stay quiet for an unchanged value, or the round trip
        // would not end.
        CommonEditorPage* page = page_;
        connect(menu, &ActionsMenu::currentChanged, page, [page](int code, int) { page->setViewerMode(code); });
        // Brings the menu to the mode the page already has, which no change signal would report.
        menu->setCurrentActionCode(page_->viewerMode());
    }
}

void CommonSidePanel::onTaskChanged(ZkTask*, ZkTask*) {}

void CommonSidePanel::onSrcImageChanged(bool mainImageChanged) {
    // A change of the working image alone arrives with false and leaves the entries as they are.
    if (!mainImageChanged) return;
    const ZkTask* current = task();
    const Image* source = current != nullptr ? current->workingImage() : nullptr;
    // Without a source image the panel behaves as for a colour one; an image has to report mono()
    // before entries are hidden.
    const bool colour = !(source != nullptr && source->mono());
    for (ActionsMenu* menu : {yModesMenu_, crModesMenu_, cbModesMenu_}) {
        menu->setActionsVisible({{ChannelYCrCb, 0}}, colour);
    }
    frequencyModesMenu_->setActionsVisible({{ChannelCrFreq, 0}, {ChannelCbFreq, 0}}, colour);
}

void CommonSidePanel::onUndoRedoMenuAboutToShow() {
    auto* menu = qobject_cast<QMenu*>(sender());
    // first() needs a non-empty list, so a menu without entries is left alone.
    if (menu == nullptr || menu->actions().isEmpty()) return;
    menu->actions().first()->setChecked(true);
}

// Clears the marks, so the next opening starts again with just the first entry checked.
void CommonSidePanel::onUndoRedoMenuAboutToHide() {
    auto* menu = qobject_cast<QMenu*>(sender());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) action->setChecked(false);
}

void CommonSidePanel::onUndoRedoActionHovered() {
    auto* hovered = qobject_cast<QAction*>(sender());
    QMenu* menu = hovered != nullptr ? menuOf(hovered) : nullptr;
    if (menu == nullptr) return;
    // The flag goes up after the hovered entry itself has been checked. With entries A, B, C and D
    // and the pointer on C, the loop checks A, B and C and unchecks D.
    bool beyond = false;
    for (QAction* action : menu->actions()) {
        action->setChecked(!beyond);
        if (action == hovered) beyond = true;
    }
}

void CommonSidePanel::connectHistoryEntries() {
    for (QMenu* menu : {static_cast<QMenu*>(undoMenu_), static_cast<QMenu*>(redoMenu_)}) {
        for (QAction* action : menu->actions()) {
            // Calling this twice for the same actions would connect them twice, and one choice
            // would then run the slot twice.
            if (!action->isEnabled()) continue;
            connect(action, &QAction::hovered, this, &CommonSidePanel::onUndoRedoActionHovered);
            connect(action, &QAction::triggered, this, &CommonSidePanel::onUndoRedoActionTriggered);
        }
    }
}

void CommonSidePanel::onScrollAvailabilityMayBeChanged() {
    if (auto* area = qobject_cast<::SidePanelScrollArea*>(sender())) updateScrollButtons(area);
}

}  // namespace brelka
