// Records the web addresses the interface opens while it lives: the interface hooks' openUrl
// answers success and keeps the address; the other hooks stay the defaults.
#pragma once

#include "ui/common/hooks.h"

#include <QUrl>

#include <vector>

namespace brelka::test {

class OpenedUrls {
public:
    OpenedUrls() : scope_(hooks()) {}
    OpenedUrls(const OpenedUrls&) = delete;
    OpenedUrls& operator=(const OpenedUrls&) = delete;

    std::vector<QUrl> urls;

private:
    UiHooks hooks() {
        UiHooks h = defaultUiHooks();
        h.openUrl = [this](const QUrl& url) {
            urls.push_back(url);
            return true;
        };
        return h;
    }

    ScopedUiHooks scope_;
};

}  // namespace brelka::test
