// The processing-skipped dialog: per kind its buttons, title, texts and answers, and its
// fixed size.
#include "app/plugin_disabled_dialog.h"

#include "app/resource_bundles.h"
#include "host/plugin_state.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace brelka {
namespace {

// Builds the dialog for kinds 0, 1 and 2 and checks what each one shows, how it is laid out and
// what exec() returns for each way of answering. The first test inspects widgets found by object
// name, before and after showing the dialog. The second runs it modally and answers from a timer.
// Both call ensureApplication() first, because widgets need a QApplication; it is created once,
// together with the resource bundles, and reused by later tests.
void ensureApplication() {
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // outlive this call.
    static int argc = 1;
    static char name[] = "brelka_plugin_disabled_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        new QApplication(argc, argv);
        registerResourceBundles();
    }
}

// Compared exactly, line breaks included, for kinds 0 and 1.
const QString kMainText = QStringLiteral(
    "Brelka Video processing in the host application is currently skipped (per your command) to speed up editing "
    "and host-side previewing.\n\nYou can continue to build noise profiles, adjust filter settings and check "
    "preview inside the Brelka Video window\nbut the filter will not be applied in the host application's preview "
    "/ render until Brelka Video processing is re-enabled.\n\nYou can re-enable Brelka Video processing here or let "
    "it be automatically re-enabled by restarting the host application.");

template <class T>
T* child(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    // EXPECT is used because ASSERT works only in functions returning void; the name is added so a
    // failure tells which widget was not found.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Runs the dialog modally; `answer` acts on it once it shows. The result of exec().
int runDialog(PluginDisabledDialog& dialog, std::function<void(PluginDisabledDialog&)> answer) {
    // exec() blocks, so the answer has to be queued beforehand. The zero timer fires once the
    // dialog's event loop runs, and with the dialog as context it is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, answer] { answer(dialog); });
    return dialog.exec();
}

TEST(PluginDisabledDialog, EachKindShowsItsButtonsTitleAndTexts) {
    ensureApplication();
    struct Case {
        int kind;
        bool ok, keep, reenable;
        QString title;
        QString mainText;
        QString extraText;  // null: hidden
        bool bold;
        Qt::Alignment alignment;
    };
    const Case cases[] = {
        {0, false, true, true, QStringLiteral("Brelka Video Processing Skipped"), kMainText,
         QStringLiteral("Do you want to re-enable Brelka Video processing now?"), false, Qt::AlignCenter},
        {1, true, false, false, QStringLiteral("Brelka Video Processing Skipped"), kMainText,
         QString::fromUtf8(kCachedProcessedFramesNotice), true, Qt::AlignLeft | Qt::AlignVCenter},
        {2, true, false, false, QStringLiteral("Brelka Video Processing Re-Enabled"),
         QString::fromUtf8(kCachedUnprocessedFramesNotice), QString(), false, Qt::AlignCenter},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        PluginDisabledDialog dialog(nullptr, k.kind);
        EXPECT_EQ(dialog.objectName(), QStringLiteral("pluginDisabledDialog"));
        EXPECT_EQ(dialog.windowTitle(), k.title);
        EXPECT_FALSE(dialog.windowIcon().isNull());
        auto* ok = child<QPushButton>(dialog, "okButton");
        auto* keep = child<QPushButton>(dialog, "keepDisabledButton");
        auto* reenable = child<QPushButton>(dialog, "reenableButton");
        // isHidden() reports the widget's own hidden state. isVisible() would be false for every
        // button here, because the dialog has not been shown yet.
        EXPECT_EQ(!ok->isHidden(), k.ok);
        EXPECT_EQ(!keep->isHidden(), k.keep);
        EXPECT_EQ(!reenable->isHidden(), k.reenable);
        EXPECT_EQ(ok->text(), QStringLiteral("OK"));
        EXPECT_EQ(keep->text(), QStringLiteral("Keep Skipped"));
        EXPECT_EQ(reenable->text(), QStringLiteral("Re-Enable"));
        EXPECT_EQ(child<QLabel>(dialog, "infoTextLabel")->text(), k.mainText);
        auto* extra = child<QLabel>(dialog, "additionalInfoTextLabel");
        // A null string in the table means the label is hidden; its text is then not compared, as
        // for kind 2.
        EXPECT_EQ(extra->isHidden(), k.extraText.isNull());
        if (!k.extraText.isNull()) {
            EXPECT_EQ(extra->text(), k.extraText);
        }
        // 75 is the weight of QFont::Bold on Qt 5's scale.
        EXPECT_EQ(extra->font().weight() == 75, k.bold);
        EXPECT_EQ(extra->alignment(), k.alignment);
        EXPECT_FALSE(child<QLabel>(dialog, "label")->pixmap(Qt::ReturnByValue).isNull());

        // A fixed size (its size hint) that the user cannot change, and the two choice
        // buttons at least a seventh of its width.
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
        EXPECT_EQ(dialog.size(), dialog.sizeHint());
        // Integer division rounds down: a dialog 500 pixels wide gives 71.
        EXPECT_EQ(keep->minimumWidth(), dialog.width() / 7);
        EXPECT_EQ(reenable->minimumWidth(), dialog.width() / 7);
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowTitleHint));
        // Without the hint the title bar asks for no close button, yet close() from code still
        // ends the dialog, as the next test shows.
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));

        // Laid out: the visible buttons sit in the middle, the text beside the picture.
        dialog.show();
        // Lets the pending show and layout events run, since the positions measured below are not
        // settled before that.
        QApplication::processEvents();
        // Starts with an inverted span, so the first visible button sets both ends.
        int left = dialog.width(), right = 0;
        for (QPushButton* b : {ok, keep, reenable}) {
            if (b->isHidden()) continue;
            // Button positions are relative to their parent widget, so they are mapped into dialog
            // coordinates before being compared.
            const QRect r(b->mapTo(&dialog, QPoint(0, 0)), b->size());
            left = std::min(left, r.left());
            // QRect::right() is the last pixel inside the rectangle, so one is added to get the
            // edge just past it.
            right = std::max(right, r.right() + 1);
        }
        // The left and right margins may differ by up to 2 pixels. With width 400, left 150 and
        // right 251 they are 150 and 149, which passes.
        EXPECT_LE(std::abs(left - (dialog.width() - right)), 2);
        // The text must start at least 64 pixels to the right of the picture's left edge: with the
        // picture at 10, from 74 on.
        EXPECT_GT(child<QWidget>(dialog, "infoWidget")->mapTo(&dialog, QPoint(0, 0)).x(),
                  child<QLabel>(dialog, "label")->mapTo(&dialog, QPoint(0, 0)).x() + 63);
        dialog.hide();
    }
}

TEST(PluginDisabledDialog, OnlyReEnableAccepts) {
    ensureApplication();
    struct Case {
        int kind;
        std::function<void(PluginDisabledDialog&)> answer;
        int result;
    };
    const auto press = [](const char* name) {
        return [name](PluginDisabledDialog& d) { d.findChild<QPushButton*>(QString::fromLatin1(name))->click(); };
    };
    const auto escape = [](PluginDisabledDialog& d) {
        // sendEvent() delivers synchronously, so the key event can live on the stack.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d, &key);
    };
    const auto close = [](PluginDisabledDialog& d) { d.close(); };
    // Escape and close() must count as a refusal, so that processing is not re-enabled merely by
    // dismissing the dialog.
    const Case cases[] = {
        {0, press("reenableButton"), QDialog::Accepted}, {0, press("keepDisabledButton"), QDialog::Rejected},
        {0, escape, QDialog::Rejected},                  {0, close, QDialog::Rejected},
        {1, press("okButton"), QDialog::Rejected},       {2, press("okButton"), QDialog::Rejected},
        {2, escape, QDialog::Rejected},
    };
    int index = 0;
    for (const Case& k : cases) {
        // Traces the row number, because several rows share the same kind.
        SCOPED_TRACE(index++);
        // A fresh dialog for each row keeps an earlier result from leaking into the next.
        PluginDisabledDialog dialog(nullptr, k.kind);
        EXPECT_EQ(runDialog(dialog, k.answer), k.result);
    }
}

}  // namespace
}  // namespace brelka
