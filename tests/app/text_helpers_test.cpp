// The small text and path helpers and the toolkit message handler's text.
#include "app/qt_message_handler.h"
#include "app/text_helpers.h"
#include "ui/common/hooks.h"

#include <QMessageLogContext>
#include <QUrl>

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(TextHelpersTest, WithExtension) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // The path "/a/preset." has an empty suffix, which is not "kfp", so a second dot is added
    // rather than the first one reused.
    const Case cases[] = {
        {"/a/preset.KFP", "/a/preset.KFP"},      // suffix compared ignoring case
        {"/a/preset.kfp", "/a/preset.kfp"},
        {"/a/profile.dnp", "/a/profile.dnp.kfp"},
        {"/a/preset", "/a/preset.kfp"},
        {"/a.b/preset", "/a.b/preset.kfp"},      // a dot in a folder is no suffix
        {"/a/preset.", "/a/preset..kfp"},
        {"", ".kfp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withExtension(QString::fromUtf8(c.path), QStringLiteral("kfp")), QString::fromUtf8(c.expected))
            << c.path;
    }
    // The folder is dropped and the suffix rule of withExtension applies to the name; a suffix
    // that already matches keeps its own spelling.
    EXPECT_EQ(fileNameWithExtension(QStringLiteral("/x/y/Light"), QStringLiteral("kfp")), QStringLiteral("Light.kfp"));
    EXPECT_EQ(fileNameWithExtension(QStringLiteral("/x/y/Light.Kfp"), QStringLiteral("kfp")), QStringLiteral("Light.Kfp"));
}

TEST(TextHelpersTest, SmallConversions) {
    // The zero sits at index 2, so the three letters after it must not be counted.
    const char buffer[6] = {'a', 'b', '\0', 'c', 'd', 'e'};
    EXPECT_EQ(lengthUpToNul(buffer, sizeof buffer), 2u);
    EXPECT_EQ(lengthUpToNul(buffer + 3, 3), 3u);  // no zero within the size
    EXPECT_EQ(lengthUpToNul(buffer, 0), 0u);

    EXPECT_EQ(withoutTrailingSlash(QStringLiteral("/a/b/")), QStringLiteral("/a/b"));
    EXPECT_EQ(withoutTrailingSlash(QStringLiteral("/a/b//")), QStringLiteral("/a/b/"));  // one only
    EXPECT_EQ(withoutTrailingSlash(QStringLiteral("/a/b")), QStringLiteral("/a/b"));

    // The four appended bytes are two UTF-8 sequences, so they must add two characters; read as
    // Latin-1 they would add four.
    EXPECT_EQ(appendText(QStringLiteral("Gr"), "\xC3\xBC\xC3\x9F"), QStringLiteral("Gr\u00FC\u00DF"));
    EXPECT_EQ(appendText(QStringLiteral("x"), nullptr), QStringLiteral("x"));

    // QString's == treats a null and an empty string as equal, so only isNull shows that a null
    // pointer and "" stay distinct.
    EXPECT_TRUE(fromLocal8BitString(static_cast<const char*>(nullptr)).isNull());
    EXPECT_FALSE(fromLocal8BitString("").isNull());
    EXPECT_EQ(fromLocal8BitString(std::string("abc")), QStringLiteral("abc"));
    EXPECT_EQ(toLocal8BitString(QStringLiteral("abc")), "abc");
    EXPECT_EQ(toNativePathBytes(QStringLiteral("/a/b")), "/a/b");
}

TEST(SystemOpenTest, NothingOpensWithoutTheInterfacesApplicationObject) {
    // The system opens of the interface hooks, as the application layer's tests run them:
    // without a QGuiApplication.
    EXPECT_FALSE(defaultUiHooks().openLocalFile(QStringLiteral("/tmp")));
    EXPECT_FALSE(defaultUiHooks().openUrl(QUrl(QStringLiteral("https://www.ostrand.example"))));
}

TEST(QtMessageHandlerTest, OnlyCriticalAndFatalMessagesAreLogged) {
    const QMessageLogContext bare;
    EXPECT_EQ(qtMessageLogText(QtCriticalMsg, bare, QStringLiteral("broken")),
              "Qt error level 2: broken (:0, )");
    const QMessageLogContext full("view.cpp", 12, "void draw()", "default");
    // The "%1" inside the message must come through untouched; filling a template with chained
    // QString::arg calls could replace it with a later argument.
    EXPECT_EQ(qtMessageLogText(QtFatalMsg, full, QStringLiteral("100% %1 done")),
              "Qt error level 3: 100% %1 done (view.cpp:12, void draw())");
    // QtInfoMsg has the value 4, above QtFatalMsg with 3, so a test for "level 2 or higher" would
    // wrongly let it through. The empty text means that nothing is logged.
    for (QtMsgType ignored : {QtDebugMsg, QtWarningMsg, QtInfoMsg}) {
        EXPECT_EQ(qtMessageLogText(ignored, full, QStringLiteral("x")), "");
    }
}

}  // namespace
}  // namespace brelka
