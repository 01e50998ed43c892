// The host's menu shortcuts while the editor runs: the lock's cases over the main menu that
// the stand-in host builds (through the shared platform library, as the host program and
// the module see it), and over menus made for the case.
#include "app/dialogs/host_menu_lock.h"
#include "app/dialogs/native_application.h"

#include "app/resource_bundles.h"
#include "platform/appkit/current_event.h"
#include "platform/appkit/shared_application.h"
#include "tools/host/host_application.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brelka {
namespace {

namespace appkit = platform::appkit;
constexpr uint64_t kCommand = platform::kEventModifierFlagCommand;

// The item at a path of titles ("File/Export/Media..."); the path's last title may name an
// item with a submenu.
appkit::MenuItem* itemAt(const std::string& path) {
    appkit::Menu* menu = appkit::sharedApplication().mainMenu();
    std::istringstream parts(path);
    std::string title;
    appkit::MenuItem* found = nullptr;
    while (menu != nullptr && std::getline(parts, title, '/')) {
        found = nullptr;
        for (int i = 0; i < menu->numberOfItems(); ++i) {
            if (menu->itemAtIndex(i)->title() == title) found = menu->itemAtIndex(i);
        }
        if (found == nullptr) return nullptr;
        menu = found->submenu();
    }
    return found;
}

appkit::Menu* menuAt(const std::string& path) {
    appkit::MenuItem* item = itemAt(path);
    return item != nullptr ? item->submenu() : nullptr;
}

struct ItemCase {
    const char* name;
    const char* path;
    bool before, during, after;
};

// The host's menu, with "Export" listed as a submenu to disable.
const ItemCase kItemCases[] = {
    {"CommandSIsDisabledWhileTheEditorRuns", "File/Save", true, false, true},
    {"ShiftCommandSIsASecondShortcut", "File/Save As...", true, false, true},
    {"EditMenuShortcutsToo", "Edit/Undo", true, false, true},
    {"ADisabledItemStaysDisabled", "Edit/Paste Attributes", false, false, false},
    {"AnItemWithoutShortcutIsUntouched", "File/Close", true, true, true},
    {"AnItemWithoutShortcutInTheEditMenuToo", "Edit/Clear", true, true, true},
    {"AListedSubmenuIsDisabledAndEnabledAgain", "File/Export", true, false, true},
    {"ShortcutsInsideSubmenus", "File/Export/Media...", true, false, true},
    {"AnUnlistedSubmenuIsUntouched", "Edit", true, true, true},
};

class HostMenuCases : public ::testing::TestWithParam<ItemCase> {
protected:
    void SetUp() override { registerResourceBundles(); }
    void TearDown() override { closeApplication(); }
};

TEST_P(HostMenuCases, OverTheStandInHostsMenu) {
    const ItemCase& c = GetParam();
    standin::HostApplication host;
    ASSERT_NE(itemAt(c.path), nullptr) << c.path;
    EXPECT_EQ(itemAt(c.path)->isEnabled(), c.before);
    openApplication(&host.keyWindow().contentView(), {standin::kExportMenuTitle});
    EXPECT_EQ(itemAt(c.path)->isEnabled(), c.during);
    closeApplication();
    EXPECT_EQ(itemAt(c.path)->isEnabled(), c.after);
}

INSTANTIATE_TEST_SUITE_P(Items, HostMenuCases, ::testing::ValuesIn(kItemCases),
                         [](const ::testing::TestParamInfo<ItemCase>& info) { return std::string(info.param.name); });

TEST(HostMenuLock, AutomaticEnablingIsSwitchedOnOnlyWhereItWasOff) {
    standin::HostApplication host;
    ASSERT_FALSE(menuAt("Edit")->autoenablesItems());
    ASSERT_TRUE(menuAt("File")->autoenablesItems());
    {
        HostMenuLock lock({});
        EXPECT_TRUE(menuAt("Edit")->autoenablesItems());
        EXPECT_TRUE(menuAt("File")->autoenablesItems());
        EXPECT_EQ(lock.autoenabledMenus(), std::vector<std::string>{"Edit"});
        // Save, Save As..., New Project, Media..., Undo, Redo.
        EXPECT_EQ(lock.disabledShortcuts().size(), 6u);
    }
    EXPECT_FALSE(menuAt("Edit")->autoenablesItems());
    EXPECT_TRUE(menuAt("File")->autoenablesItems());
}

TEST(HostMenuLock, AnItemAddedMeanwhileWithARecordedShortcutIsEnabledAtTheEnd) {
    standin::HostApplication host;
    appkit::Menu* file = menuAt("File");
    {
        HostMenuLock lock({});
        // The host rebuilt its menu while the editor ran: a new item with Command-S, and one
        // with a shortcut that was never recorded.
        file->removeItemAtIndex(1);
        file->addItem("Save", "s", kCommand).setEnabled(false);
        file->addItem("Print", "p", kCommand).setEnabled(false);
    }
    EXPECT_TRUE(itemAt("File/Save")->isEnabled());
    EXPECT_FALSE(itemAt("File/Print")->isEnabled());
}

TEST(HostMenuLock, OneRecordedShortcutEnablesOneItem) {
    auto main = std::make_unique<appkit::Menu>("Main");
    auto file = std::make_unique<appkit::Menu>("File");
    file->addItem("Save", "s", kCommand);
    appkit::Menu* fileMenu = file.get();
    main->addSubmenu(std::move(file));
    appkit::sharedApplication().setMainMenu(std::move(main));
    {
        HostMenuLock lock({});
        fileMenu->addItem("Save Copy", "s", kCommand).setEnabled(false);
    }
    EXPECT_TRUE(fileMenu->itemAtIndex(0)->isEnabled());
    EXPECT_FALSE(fileMenu->itemAtIndex(1)->isEnabled());
    appkit::sharedApplication().setMainMenu(nullptr);
}

TEST(HostMenuLock, AListedSubmenuComesBackAlsoWhenNoShortcutWasDisabled) {
    auto main = std::make_unique<appkit::Menu>("Main");
    auto window = std::make_unique<appkit::Menu>("Window");
    window->addItem("Workspaces");
    main->addSubmenu(std::move(window));
    appkit::sharedApplication().setMainMenu(std::move(main));
    {
        HostMenuLock lock({"Window"});
        EXPECT_TRUE(lock.disabledShortcuts().empty());
        EXPECT_FALSE(itemAt("Window")->isEnabled());
    }
    EXPECT_TRUE(itemAt("Window")->isEnabled());
    appkit::sharedApplication().setMainMenu(nullptr);
}

TEST(HostMenuLock, WithoutAMainMenuNothingChanges) {
    ASSERT_EQ(appkit::sharedApplication().mainMenu(), nullptr);
    HostMenuLock lock({"File"});
    EXPECT_TRUE(lock.disabledShortcuts().empty());
    EXPECT_TRUE(lock.autoenabledMenus().empty());
}

}  // namespace
}  // namespace brelka

// The offscreen platform plugin of Qt 5.15 leaves its screen objects behind when the
// application ends, so under the asan preset the leak check ignores what that plugin made,
// and only that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }
