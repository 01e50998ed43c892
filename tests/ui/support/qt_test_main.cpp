#include "ui/support/qt_test_environment.h"

#include "ui/common/high_dpi.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brelka::test {
namespace {

std::vector<void (*)()>& setUpFunctions() {
    static std::vector<void (*)()> functions;
    return functions;
}

class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // The offscreen screen reports 100 dots per inch, which would scale everything by
        // 100/96; at 96 the device pixel ratio is QT_SCALE_FACTOR alone.
        if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) {
            qputenv("QT_FONT_DPI", "96");
        }
        setHighDpiAttributes();
        application_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
        for (void (*function)() : setUpFunctions()) {
            function();
        }
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "brelka-ui-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

}  // namespace

QtTestSetUp::QtTestSetUp(void (*function)()) { setUpFunctions().push_back(function); }

}  // namespace brelka::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new brelka::test::QtEnvironment);
    return RUN_ALL_TESTS();
}

// The offscreen platform plugin of Qt 5.15 leaves its screen objects behind when the
// application ends, so under the asan preset the leak check ignores what that plugin made,
// and only that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }
