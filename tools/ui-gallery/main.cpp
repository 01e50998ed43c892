// brelka-ui-gallery: renders every scene of the gallery (or the named ones) into
// <out>/<scene>-<theme>@<scale>x.png. The theme sets the system appearance the interface
// reads ("light", "dark", or "system": as the environment has it) and the stylist's theme
// (the light theme, the dark theme, following the system); the scale is the
// toolkit's scale factor. Exits with 1 when a scene cannot be rendered or written, or when
// the toolkit warns while a scene is rendered.
//
// Usage: brelka-ui-gallery --out DIR [--theme light|dark|system] [--scale S]
//                          [--scene NAME]... [--list]
#include "tools/ui-gallery/gallery.h"

#include "app/resource_bundles.h"
#include "platform/appkit/user_defaults.h"
#include "ui/common/high_dpi.h"
#include "ui/widgets/style/application_stylist.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace brelka::gallery {
namespace {

std::vector<Scene>& registry() {
    static std::vector<Scene> list;
    return list;
}

int warnings = 0;

// The offscreen platform has no window system to pass size hints to, and says so for
// every window with a fixed or minimum size; that is no fault of a scene.
constexpr char kOffscreenSizeHints[] = "This plugin does not support propagateSizeHints()";

void countWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && message != QLatin1String(kOffscreenSizeHints)) {
        ++warnings;
        std::fprintf(stderr, "brelka-ui-gallery: Qt: %s\n", qPrintable(message));
    }
}

int usage() {
    std::fprintf(stderr, "usage: brelka-ui-gallery --out DIR [--theme light|dark|system] "
                         "[--scale S] [--scene NAME]... [--list]\n");
    return 2;
}

}  // namespace

const std::vector<Scene>& scenes() { return registry(); }

GalleryScene::GalleryScene(const char* name, std::function<std::unique_ptr<QWidget>()> create) {
    registry().push_back({QString::fromUtf8(name), std::move(create)});
}

}  // namespace brelka::gallery

int main(int argc, char** argv) {
    using namespace brelka::gallery;
    std::string out, theme = "light", scale = "1";
    std::vector<QString> wanted;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* option = argv[i];
        const char* v = nullptr;
        if (std::strcmp(option, "--list") == 0) {
            list = true;
        } else if ((v = value()) == nullptr) {
            return usage();
        } else if (std::strcmp(option, "--out") == 0) {
            out = v;
        } else if (std::strcmp(option, "--theme") == 0) {
            theme = v;
        } else if (std::strcmp(option, "--scale") == 0) {
            scale = v;
        } else if (std::strcmp(option, "--scene") == 0) {
            wanted.push_back(QString::fromLocal8Bit(v));
        } else {
            return usage();
        }
    }
    if (list) {
        for (const Scene& scene : scenes()) {
            std::printf("%s\n", qPrintable(scene.name));
        }
        return 0;
    }
    if (out.empty() || (theme != "light" && theme != "dark" && theme != "system")) {
        return usage();
    }
    if (theme != "system") {
        platform::setUserDefaultString("AppleInterfaceStyle", theme == "dark" ? "Dark" : "Light");
    }

    // The application's own attributes; 96 dots per inch so that the ratio is the scale.
    qputenv("QT_SCALE_FACTOR", QByteArray::fromStdString(scale));
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) {
        qputenv("QT_FONT_DPI", "96");
    }
    brelka::setHighDpiAttributes();
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    // The icons and palettes of the interface; inside the static library their automatic
    // registration is not linked in unless referenced.
    brelka::registerResourceBundles();
    // The interface's look: the light theme, the dark theme, or following the system.
    auto* stylist = new brelka::ApplicationStylist(&application);
    stylist->setColorTheme(theme == "light" ? 1 : theme == "dark" ? 2 : 3);

    const QDir folder(QString::fromLocal8Bit(out.c_str()));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "brelka-ui-gallery: cannot create %s\n", out.c_str());
        return 1;
    }
    int failures = 0;
    for (const QString& name : wanted) {
        if (std::none_of(scenes().begin(), scenes().end(), [&](const Scene& s) { return s.name == name; })) {
            std::fprintf(stderr, "brelka-ui-gallery: no scene %s\n", qPrintable(name));
            ++failures;
        }
    }
    qInstallMessageHandler(&countWarnings);
    for (const Scene& scene : scenes()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), scene.name) == wanted.end()) {
            continue;
        }
        const int warningsBefore = warnings;
        std::unique_ptr<QWidget> widget = scene.create();
        // Shown: message boxes settle their size when they are shown.
        widget->show();
        QCoreApplication::processEvents();
        const QImage picture = widget->grab().toImage();
        const QString path = folder.filePath(QStringLiteral("%1-%2@%3x.png")
                                                 .arg(scene.name, QString::fromStdString(theme),
                                                      QString::fromStdString(scale)));
        widget.reset();
        if (picture.isNull() || !picture.save(path, "PNG") || warnings != warningsBefore) {
            std::fprintf(stderr, "brelka-ui-gallery: scene %s failed\n", qPrintable(scene.name));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    }
    qInstallMessageHandler(nullptr);
    return failures == 0 ? 0 : 1;
}
