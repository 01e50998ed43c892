// The Qt application opened and closed twice from a loaded module, as the host does with
// the plug-in: the module and this program share the platform library, so the host's menu
// and view built here are what the module holds; after the module is unloaded it stays
// mapped (it is linked not to be unloaded) and the process ends cleanly.
#include "platform/appkit/shared_application.h"
#include "tools/host/host_application.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using OpenFunction = void (*)(void*);
using CloseFunction = void (*)();
using StateFunction = int (*)();

TEST(DialogsModule, OpensAndClosesTwiceAndStaysMappedAfterUnloading) {
    brelka::standin::HostApplication host;
    platform::appkit::MenuItem* save = platform::appkit::sharedApplication().mainMenu()->itemAtIndex(0)->submenu()->itemAtIndex(1);
    ASSERT_EQ(save->title(), "Save");

    void* module = dlopen(DIALOGS_TEST_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto open = reinterpret_cast<OpenFunction>(dlsym(module, "dialogsModuleOpen"));
    auto close = reinterpret_cast<CloseFunction>(dlsym(module, "dialogsModuleClose"));
    auto state = reinterpret_cast<StateFunction>(dlsym(module, "dialogsModuleState"));
    ASSERT_TRUE(open && close && state);

    platform::appkit::NativeView& view = host.keyWindow().contentView();
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        open(&view);
        EXPECT_EQ(state(), 31);  // application, stylist, translator, host widget attached
        EXPECT_EQ(view.subviews().size(), 1u);
        EXPECT_FALSE(save->isEnabled());
        close();
        EXPECT_EQ(state(), 0);
        EXPECT_TRUE(view.subviews().empty());
        EXPECT_TRUE(save->isEnabled());
    }

    EXPECT_EQ(dlclose(module), 0);
    void* still = dlopen(DIALOGS_TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr) << "the module was unmapped";
    if (still != nullptr) dlclose(still);
}

}  // namespace

// The offscreen platform plugin of Qt 5.15 leaves its screen objects behind when the
// application ends, so under the asan preset the leak check ignores what that plugin made,
// and only that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }
