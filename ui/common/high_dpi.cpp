#include "ui/common/high_dpi.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace brelka {

void setHighDpiAttributes() {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void thumbnailGeometry(int* width, int* height, double* ratio) {
    *width = 231;
    *height = 172;
    *ratio = 2.0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    for (const QScreen* screen : QGuiApplication::screens()) *ratio = std::max(*ratio, screen->devicePixelRatio());
}

}  // namespace brelka
