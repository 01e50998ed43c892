// The product's icons in the interface resources, as the message boxes and the
// unable-to-open dialog show them.
#include "ui/common/osx_message_box.h"
#include "ui/common/unable_to_open_url_dialog.h"

#include <QIcon>
#include <QPixmap>

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(ProductIcons, BoxesShowTheProductMark) {
    const QPixmap large(QStringLiteral(":/icons/small/064x064.png"));
    const QPixmap small(QStringLiteral(":/icons/small/032x032.png"));
    ASSERT_EQ(large.size(), QSize(64, 64));
    ASSERT_EQ(small.size(), QSize(32, 32));

    OSXMessageBox box(nullptr, QStringLiteral("Information"), QStringLiteral("Saved."));
    EXPECT_EQ(box.iconPixmap().toImage(), large.toImage());

    UnableToOpenURLDialog dialog(nullptr, QStringLiteral("https://www.ostrand.example"));
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(dialog.windowIcon().pixmap(QSize(32, 32)).toImage().size(), QSize(32, 32));
}

}  // namespace
}  // namespace brelka
