// Stand-in for the system's menus: a menu has a title, the automatic-enabling switch and
// its items; an item has a title, the key-equivalent text, the modifier mask of its key
// equivalent, an enabled flag and an optional submenu that it owns. Items and menus are
// used on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::appkit {

class Menu;

class MenuItem {
public:
    MenuItem(Menu* menu, std::string title, std::string keyEquivalent, uint64_t modifierMask);

    const std::string& title() const { return title_; }
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    uint64_t keyEquivalentModifierMask() const { return modifierMask_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // The menu that holds the item.
    Menu* menu() const { return menu_; }
    Menu* submenu() const { return submenu_.get(); }
    bool hasSubmenu() const { return submenu_ != nullptr; }
    // Takes the submenu (null removes it).
    Menu* setSubmenu(std::unique_ptr<Menu> submenu);

private:
    Menu* menu_;
    std::string title_;
    std::string keyEquivalent_;
    uint64_t modifierMask_;
    bool enabled_ = true;
    std::unique_ptr<Menu> submenu_;
};

class Menu {
public:
    explicit Menu(std::string title) : title_(std::move(title)) {}
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return title_; }
    // Whether the menu enables its items by itself (on for a new menu, as on the system).
    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool on) { autoenables_ = on; }

    int numberOfItems() const { return int(items_.size()); }
    // Null outside 0..numberOfItems()-1.
    MenuItem* itemAtIndex(int index) const;
    MenuItem& addItem(std::string title, std::string keyEquivalent = {}, uint64_t modifierMask = 0);
    // An item that opens `submenu`, titled like it.
    MenuItem& addSubmenu(std::unique_ptr<Menu> submenu);
    void removeItemAtIndex(int index);

private:
    std::string title_;
    bool autoenables_ = true;
    std::vector<std::unique_ptr<MenuItem>> items_;
};

}  // namespace platform::appkit
