// brelka-icon-render <icons.txt> <svg folder> <prebuilt folder> <output folder>
// Renders every manifest entry: small/ at its design size, large/ at twice the size (plain,
// "Dark" and "Disabled" variants as the manifest asks), combined/light/ and combined/dark/
// with "@2x" images, and writes icons_small.qrc, icons_large.qrc and icons_combined.qrc.
#include "tools/icon-render/icon_manifest.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace brelka::icons {
namespace {

// The colours that fill the placeholders of the SVG sources.
using ColourSet = std::map<QString, QString>;

// Each key stands in an SVG source as @key@. Both sets must hold the same keys: render() refuses a
// source with a placeholder left over, so a key added to one set alone would fail in the other
// theme.
ColourSet lightColours() {
    return {{"fg", "#3c3c3c"},     {"soft", "#8a8a8a"},  {"paper", "#ffffff"},
            {"accent", "#2f6fd0"}, {"onaccent", "#ffffff"}, {"good", "#2e9a3e"},
            {"warn", "#e8a800"},   {"bad", "#d03030"},   {"box", "#ffffff"},
            {"edge", "#8a8a8a"},   {"boxon", "#6c6acc"}, {"edgeon", "#4a48a8"}};
}

ColourSet darkColours() {
    return {{"fg", "#e6e6e6"},     {"soft", "#a0a0a0"},  {"paper", "#3a3a3a"},
            {"accent", "#5c9cff"}, {"onaccent", "#ffffff"}, {"good", "#5cc86a"},
            {"warn", "#ffc840"},   {"bad", "#ff6a6a"},   {"box", "#3a3a3a"},
            {"edge", "#9a9a9a"},   {"boxon", "#6c6acc"}, {"edgeon", "#8d8be4"}};
}

// A combined image's state changes a few colours of its set.
ColourSet withState(ColourSet colours, const QString& state) {
    // The key must exist already, because the map would otherwise insert an empty colour and work
    // on that. name() turns the result back into the "#rrggbb" text that goes into the SVG.
    const auto change = [&](const char* key, auto&& f) { colours[key] = f(QColor(colours[key])).name(); };
    if (state == QLatin1String("hover")) {
        // The edge takes the box colour before that is lightened. In the other order both would
        // get the same lighter colour and the edge would no longer stand out.
        colours["edge"] = colours["boxon"];
        change("boxon", [](QColor c) { return c.lighter(115); });
    } else if (state == QLatin1String("pressed")) {
        change("box", [](QColor c) { return c.darker(115); });
        change("boxon", [](QColor c) { return c.darker(125); });
    } else if (state == QLatin1String("selected")) {
        colours["fg"] = QStringLiteral("#ffffff");
    }
    // An empty state and "disabled" come through unchanged; the disabled look is made later from
    // the finished pixels by greyed().
    return colours;
}

// The disabled look: every pixel grey, halfway to middle grey, a little over half opaque.
QImage greyed(QImage image) {
    // This format keeps colour and alpha apart, so each can be set by itself. In the premultiplied
    // format the grey would have to be scaled by the new alpha too.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // White (255) becomes 191 and black becomes 64, so contrast is halved. Alpha 255
            // becomes 140, and a fully transparent pixel stays transparent.
            const int grey = (qGray(row[x]) + 128) / 2;
            row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) * 55 / 100);
        }
    }
    return image;
}

// Makes one image file per call. A failing call returns false and leaves its reason in error(); a
// later failure would overwrite it, so the caller has to stop at the first one.
class Renderer {
public:
    Renderer(QString svgDir, QString outDir) : svgDir_(std::move(svgDir)), outDir_(std::move(outDir)) {}

    bool render(const QString& source, const ColourSet& colours, QSize size, bool grey,
                const QString& path) {
        QFile file(svgDir_ + QLatin1Char('/') + source + QStringLiteral(".svg"));
        if (!file.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + file.fileName());
        QString text = QString::fromUtf8(file.readAll());
        // The closing '@' keeps "box" from matching inside "@boxon@", so the order of the keys
        // does not matter.
        for (const auto& [key, value] : colours) text.replace(QLatin1Char('@') + key + QLatin1Char('@'), value);
        // After the replacement no '@' may be left, so a source cannot use that character for
        // anything else, not even in a text or a comment.
        if (text.contains(QLatin1Char('@'))) return fail(source + QStringLiteral(".svg: unknown colour placeholder"));
        QSvgRenderer svg(text.toUtf8());
        if (!svg.isValid()) return fail(source + QStringLiteral(".svg: not a valid SVG"));
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels; without the fill, leftover memory would show wherever
        // the SVG draws nothing.
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is read or replaced below; a QImage must
            // not be reassigned while a painter is active on it.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // The drawing is scaled to fill the whole image, so a twice-size image is drawn afresh
            // from the vectors and not enlarged from the small one.
            svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        }
        if (grey) image = greyed(image);
        return save(image.convertToFormat(QImage::Format_ARGB32), path);
    }

    bool copy(const QString& from, const QString& path) {
        // The image is decoded and written again as PNG instead of being copied byte by byte, so a
        // file that is missing or holds no image stops the run here.
        const QImage image(from);
        if (image.isNull()) return fail(QStringLiteral("cannot read ") + from);
        return save(image, path);
    }

    QString error() const { return error_; }

private:
    bool save(const QImage& image, const QString& path) {
        const QString full = outDir_ + QLatin1Char('/') + path;
        // The folder comes from the full path, so subfolders such as combined/dark/ are made when
        // first needed. If that fails, the save below reports it.
        QDir().mkpath(QFileInfo(full).path());
        if (!image.save(full, "PNG")) return fail(QStringLiteral("cannot write ") + full);
        return true;
    }
    bool fail(const QString& why) {
        error_ = why;
        return false;
    }

    QString svgDir_;
    QString outDir_;
    QString error_;
};

void writeQrc(const QString& path, const QString& prefix, const QString& folder, const QStringList& names) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream out(&file);
    out << "<!DOCTYPE RCC>\n<!-- Written by brelka-icon-render from app/resources/icons/icons.txt. -->\n"
        << "<RCC version=\"1.0\">\n<qresource prefix=\"" << prefix << "\">\n";
    // The alias leaves out the folder, which the prefix already names: small/open.png is reached
    // as :/icons/small/open.png. File paths in a .qrc count from its own folder, here the output
    // folder.
    for (const QString& name : names)
        out << "  <file alias=\"" << name << "\">" << folder << name << "</file>\n";
    out << "</qresource>\n</RCC>\n";
}

// Returns the exit code: 2 for wrong usage, 1 for a failure, 0 when everything was written.
int run(const QStringList& args) {
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: brelka-icon-render <icons.txt> <svg folder> <prebuilt folder> <output folder>\n");
        return 2;
    }
    QFile manifestFile(args[1]);
    if (!manifestFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "brelka-icon-render: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const Manifest manifest = parseManifest(QString::fromUtf8(manifestFile.readAll()));
    if (!manifest.error.isEmpty()) {
        std::fprintf(stderr, "brelka-icon-render: %s: %s\n", qPrintable(args[1]), qPrintable(manifest.error));
        return 1;
    }
    Renderer renderer(args[2], args[4]);
    QStringList small, large, combined;
    // Once this is false, the && below skips all further drawing. The loop then only collects
    // names, and renderer.error() still holds the first reason.
    bool ok = true;
    for (const IconEntry& e : manifest.entries) {
        // A prebuilt image goes to small/ alone, with no greyed or twice-size image made from it.
        if (e.kind == IconKind::Prebuilt) {
            ok = ok && renderer.copy(args[3] + QLatin1Char('/') + e.name, QStringLiteral("small/") + e.name);
            small << e.name;
            continue;
        }
        if (e.kind == IconKind::Combined) {
            for (const auto& [folder, colours] : {std::pair{QStringLiteral("light/"), lightColours()},
                                                  std::pair{QStringLiteral("dark/"), darkColours()}}) {
                const ColourSet set = withState(colours, e.state);
                const bool grey = e.state == QLatin1String("disabled");
                const QString twice = e.name.left(e.name.size() - 4) + QStringLiteral("@2x.png");
                ok = ok && renderer.render(e.source, set, e.size, grey, QStringLiteral("combined/") + folder + e.name);
                ok = ok && renderer.render(e.source, set, e.size * 2, grey, QStringLiteral("combined/") + folder + twice);
                combined << folder + e.name << folder + twice;
            }
            continue;
        }
        const QStringList variants = themedVariants(e.name);
        for (int v = 0; v < variants.size(); ++v) {
            // Relies on themedVariants() putting the plain name first. A name that is not themed
            // has one variant and is drawn in light colours.
            const ColourSet colours = v == 0 ? lightColours() : darkColours();
            // The flag says whether the file gets the greyed look. A themed entry with disabled
            // and large set gives eight images: two themes, normal and greyed, in two sizes.
            QList<std::pair<QString, bool>> files = {{variants[v], false}};
            if (e.disabled) files.append({disabledName(variants[v]), true});
            for (const auto& [name, grey] : files) {
                ok = ok && renderer.render(e.source, colours, e.size, grey, QStringLiteral("small/") + name);
                small << name;
                if (e.large) {
                    ok = ok && renderer.render(e.source, colours, e.size * 2, grey, QStringLiteral("large/") + name);
                    large << name;
                }
            }
        }
    }
    // The resource lists are written only after every image was saved, so a failed run leaves
    // earlier lists as they were.
    if (!ok) {
        std::fprintf(stderr, "brelka-icon-render: %s\n", qPrintable(renderer.error()));
        return 1;
    }
    writeQrc(args[4] + QStringLiteral("/icons_small.qrc"), QStringLiteral("/icons/small"), QStringLiteral("small/"), small);
    writeQrc(args[4] + QStringLiteral("/icons_large.qrc"), QStringLiteral("/icons/large"), QStringLiteral("large/"), large);
    writeQrc(args[4] + QStringLiteral("/icons_combined.qrc"), QStringLiteral("/icons/combined"),
             QStringLiteral("combined/"), combined);
    std::printf("brelka-icon-render: %d small, %d large, %d combined images\n", int(small.size()),
                int(large.size()), int(combined.size()));
    return 0;
}

}  // namespace
}  // namespace brelka::icons

// Qt 5.15's offscreen platform plug-in never frees the screen it creates with the
// application; the leak checker of sanitizer builds is told so (full stacks are needed to
// see where the allocation came from). Plain builds ignore both functions.
extern "C" const char* __lsan_default_suppressions() {
    // Each line is one pattern, matched against the names in a leak's stack. The C linkage keeps
    // the exact function name that the sanitizer runtime looks up.
    return "leak:QGuiApplicationPrivate::createEventDispatcher\n"
           "leak:libqoffscreen.so\n";
}
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

int main(int argc, char** argv) {
    // QtGui without a display: the offscreen platform gives fonts for the SVG texts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plug-in is chosen while this object is built, so the variable has to be set
    // before it. The object must outlive run(), as drawing text needs its fonts.
    QGuiApplication app(argc, argv);
    return brelka::icons::run(app.arguments());
}
