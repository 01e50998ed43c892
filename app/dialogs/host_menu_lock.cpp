#include "app/dialogs/host_menu_lock.h"

#include "platform/appkit/shared_application.h"

#include <algorithm>

namespace brelka {
namespace {

using platform::appkit::Menu;
using platform::appkit::MenuItem;

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Calls visit(item) for every item of the main menu, level by level.
template <class Visit>
void walkMainMenu(Visit visit) {
    Menu* main = platform::appkit::sharedApplication().mainMenu();
    if (main == nullptr) return;
    std::vector<Menu*> level{main};
    while (!level.empty()) {
        std::vector<Menu*> next;
        for (Menu* menu : level) {
            for (int index = 0; index < menu->numberOfItems(); ++index) {
                MenuItem* item = menu->itemAtIndex(index);
                if (item->hasSubmenu()) next.push_back(item->submenu());
                visit(*item);
            }
        }
        level = std::move(next);
    }
}

}  // namespace

HostMenuLock::HostMenuLock(std::vector<std::string> menuTitles) : disabledSubmenuTitles_(std::move(menuTitles)) {
    walkMainMenu([this](MenuItem& item) {
        if (item.hasSubmenu()) {
            if (contains(disabledSubmenuTitles_, item.submenu()->title())) item.setEnabled(false);
            return;
        }
        if (!item.isEnabled() || item.keyEquivalent().empty()) return;
        disabledShortcuts_.emplace_back(item.keyEquivalent(), item.keyEquivalentModifierMask());
        Menu* menu = item.menu();
        if (!menu->autoenablesItems() && !contains(autoenabledMenus_, menu->title())) {
            autoenabledMenus_.push_back(menu->title());
            menu->setAutoenablesItems(true);
        }
        item.setEnabled(false);
    });
}

HostMenuLock::~HostMenuLock() {
    // Also when no shortcut was disabled: the listed submenus were, and must come back.
    if (disabledShortcuts_.empty() && disabledSubmenuTitles_.empty()) return;
    walkMainMenu([this](MenuItem& item) {
        if (item.hasSubmenu()) {
            if (contains(disabledSubmenuTitles_, item.submenu()->title())) item.setEnabled(true);
            return;
        }
        if (item.keyEquivalent().empty()) return;
        const auto recorded = std::find(disabledShortcuts_.begin(), disabledShortcuts_.end(),
                                        std::make_pair(item.keyEquivalent(), item.keyEquivalentModifierMask()));
        if (recorded != disabledShortcuts_.end()) {
            item.setEnabled(true);
            disabledShortcuts_.erase(recorded);
        }
        Menu* menu = item.menu();
        const auto autoenabled = std::find(autoenabledMenus_.begin(), autoenabledMenus_.end(), menu->title());
        if (autoenabled != autoenabledMenus_.end()) {
            menu->setAutoenablesItems(false);
            autoenabledMenus_.erase(autoenabled);
        }
    });
}

}  // namespace brelka
