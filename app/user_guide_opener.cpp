#include "app/user_guide_opener.h"

#include "host/user_guide.h"
#include "ui/common/message_boxes.h"
#include "ui/common/web_links.h"

#include <QString>

namespace brelka {

void openUserGuide() {
    const QString path = QString::fromLocal8Bit(userGuidePath().c_str());
    if (userGuidePresent()) {
        openLocalFile(path);
        return;
    }
    showError(QStringLiteral("Help file is missing:\n ") + path +
              QStringLiteral("\n\nRe-installing Brelka Video may help to resolve this issue."));
}

void openHelpTopic(const QString& /*topic*/) { openUserGuide(); }

}  // namespace brelka
