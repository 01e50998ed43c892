#include "platform/appkit/menu.h"

namespace platform::appkit {

MenuItem::MenuItem(Menu* menu, std::string title, std::string keyEquivalent, uint64_t modifierMask)
    : menu_(menu), title_(std::move(title)), keyEquivalent_(std::move(keyEquivalent)), modifierMask_(modifierMask) {}

Menu* MenuItem::setSubmenu(std::unique_ptr<Menu> submenu) {
    submenu_ = std::move(submenu);
    return submenu_.get();
}

MenuItem* Menu::itemAtIndex(int index) const {
    if (index < 0 || index >= numberOfItems()) return nullptr;
    return items_[size_t(index)].get();
}

MenuItem& Menu::addItem(std::string title, std::string keyEquivalent, uint64_t modifierMask) {
    items_.push_back(std::make_unique<MenuItem>(this, std::move(title), std::move(keyEquivalent), modifierMask));
    return *items_.back();
}

MenuItem& Menu::addSubmenu(std::unique_ptr<Menu> submenu) {
    MenuItem& item = addItem(submenu ? submenu->title() : std::string());
    item.setSubmenu(std::move(submenu));
    return item;
}

void Menu::removeItemAtIndex(int index) {
    if (index < 0 || index >= numberOfItems()) return;
    items_.erase(items_.begin() + index);
}

}  // namespace platform::appkit
