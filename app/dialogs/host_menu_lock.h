// Keeps the host's menu shortcuts from firing while the editor runs: at construction every
// enabled item of the host's main menu that has a key equivalent is disabled (and its menu
// made to enable its items automatically when it did not, so the host cannot enable them
// again behind our back), and the items with a listed submenu title are disabled as a
// whole; destruction puts it all back. Items are matched again by their key equivalent and
// modifier mask, not by identity, so an item that the host added meanwhile with a recorded
// shortcut is enabled too. Without a main menu nothing changes. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brelka {

class HostMenuLock {
public:
    explicit HostMenuLock(std::vector<std::string> menuTitles);
    ~HostMenuLock();
    HostMenuLock(const HostMenuLock&) = delete;
    HostMenuLock& operator=(const HostMenuLock&) = delete;

    const std::vector<std::pair<std::string, uint64_t>>& disabledShortcuts() const { return disabledShortcuts_; }
    const std::vector<std::string>& autoenabledMenus() const { return autoenabledMenus_; }
    const std::vector<std::string>& disabledSubmenuTitles() const { return disabledSubmenuTitles_; }

private:
    std::vector<std::pair<std::string, uint64_t>> disabledShortcuts_;
    std::vector<std::string> autoenabledMenus_;
    std::vector<std::string> disabledSubmenuTitles_;
};

}  // namespace brelka
