// The help command: the guide found at start-up opens with the system's viewer; a guide
// missing at start-up is reported with the error box, also once the file appeared later.
#include "app/user_guide_opener.h"

#include "app/application.h"
#include "host/user_guide.h"
#include "support/app_fixture.h"
#include "ui/common/hooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace brelka {
namespace {

void ensureApplication() {
    static int argc = 1;
    static char name[] = "brelka_user_guide_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

// Runs the help command and answers the error box it shows (if any) with OK; the box's
// informative text, or a null string when no box came.
QString helpBoxText() {
    QString text;
    QTimer::singleShot(0, [&text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(box->text(), QStringLiteral("Error"));
            text = box->informativeText();
            box->accept();
        }
    });
    openHelpTopic(QStringLiteral("Preferences"));
    QApplication::processEvents();
    return text;
}

struct OpenedFiles {
    OpenedFiles() : scope(hooks()) {}
    UiHooks hooks() {
        UiHooks h = defaultUiHooks();
        h.openLocalFile = [this](const QString& path) {
            urls.push_back(QUrl::fromLocalFile(path));
            return true;
        };
        h.runUnableToOpenDialog = [](QWidget*, const QString&) { ADD_FAILURE() << "the open failed"; };
        return h;
    }
    std::vector<QUrl> urls;
    ScopedUiHooks scope;
};

TEST(UserGuideOpener, MissingAtStartUpShowsTheErrorAlsoOnceTheFileExists) {
    ensureApplication();
    test::EnvironmentFolder folder;
    OpenedFiles opened;
    test::StartedApplication application;
    const QString path = folder.path() + QStringLiteral("/BrelkaVideo.pdf");
    ASSERT_EQ(QString::fromStdString(userGuidePath()), path);
    const QString expected = QStringLiteral("Help file is missing:\n ") + path +
                             QStringLiteral("\n\nRe-installing Brelka Video may help to resolve this issue.");
    EXPECT_EQ(helpBoxText(), expected);
    test::writeFile(path, "guide");
    EXPECT_EQ(helpBoxText(), expected) << "what start-up found holds";
    EXPECT_TRUE(opened.urls.empty());
}

TEST(UserGuideOpener, PresentAtStartUpOpensTheFileUntilShutDown) {
    ensureApplication();
    test::EnvironmentFolder folder;
    const QString path = folder.path() + QStringLiteral("/BrelkaVideo.pdf");
    test::writeFile(path, "guide");
    OpenedFiles opened;
    {
        test::StartedApplication application;
        EXPECT_TRUE(helpBoxText().isNull());
        ASSERT_EQ(opened.urls.size(), 1u);
        EXPECT_EQ(opened.urls[0], QUrl::fromLocalFile(path));
        EXPECT_TRUE(opened.urls[0].isLocalFile());
    }
    // After shutdown the guide counts as missing.
    EXPECT_FALSE(userGuidePresent());
    EXPECT_TRUE(helpBoxText().startsWith(QStringLiteral("Help file is missing:\n ") + path));
    EXPECT_EQ(opened.urls.size(), 1u);
}

}  // namespace
}  // namespace brelka
