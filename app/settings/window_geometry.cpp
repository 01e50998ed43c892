#include "app/settings/window_geometry.h"

#include "app/settings/screens.h"
#include "app/settings/settings_values.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace brelka {
namespace {

constexpr int16_t kFlagsMaximized = 3;
constexpr int16_t kFlagsMask = 3;
constexpr int16_t kFlagsMaximizedOnScreen = 1;
const QString kPlacementSuffix = QStringLiteral("_v2");

int16_t toField(int value) {
    return static_cast<int16_t>(std::clamp<int>(value, std::numeric_limits<int16_t>::min(),
                                                std::numeric_limits<int16_t>::max()));
}

int16_t stateFlags(const QWidget& widget) {
    return widget.windowState() == Qt::WindowMaximized ? kFlagsMaximized : 0;
}

QRect normalGeometry(const QWidget& widget) {
    if (widget.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        const QRect normal = widget.normalGeometry();
        if (normal.isValid()) return normal;
    }
    return widget.geometry();
}

template <size_t N>
bool readRecord(const QSettings& store, const QString& key, std::array<int16_t, N>& record) {
    constexpr int kBytes = static_cast<int>(N * sizeof(int16_t));
    return readBlob(store, key, record.data(), kBytes) == kBytes;
}

template <size_t N>
bool writeRecord(QSettings& store, const QString& key, const std::array<int16_t, N>& record) {
    return writeBlob(store, key, record.data(), static_cast<int>(N * sizeof(int16_t)));
}

}  // namespace

bool saveWindowPlacement(QSettings& store, const QString& name, const QWidget& widget) {
    const QRect rect = normalGeometry(widget);
    const std::array<int16_t, 5> record = {stateFlags(widget), toField(rect.x()),
                                           toField(rect.y()), toField(rect.width()),
                                           toField(rect.height())};
    return writeRecord(store, name + kPlacementSuffix, record);
}

void restoreWindowPlacement(const QSettings& store, const QString& name, QWidget& widget,
                            bool centreOnly) {
    std::array<int16_t, 5> record{};
    bool older = false;
    if (!readRecord(store, name + kPlacementSuffix, record)) {
        if (!readRecord(store, name, record)) {
            centreOnScreen(&widget, -1);
            return;
        }
        older = true;
    }
    const int flags = record[0];
    const QRect rect(record[1], record[2], record[3], record[4]);
    const int screen = screenIndexAt(QPoint(rect.x() + rect.width() / 2,
                                            rect.y() + rect.height() / 2));
    if (screen < 0 || centreOnly) {
        centreOnScreen(&widget, -1);
        return;
    }
    if ((flags & kFlagsMask) == kFlagsMaximizedOnScreen) {
        centreOnScreen(&widget, screen);
        widget.setWindowState(Qt::WindowMaximized);
        return;
    }
    if (older) {
        widget.move(rect.topLeft());
        widget.resize(rect.size());
    } else {
        widget.setGeometry(rect);
        // A window system may adjust the first request (frame margins become known only
        // once the window exists); asking once more settles on the stored geometry.
        if (widget.geometry() != rect) widget.setGeometry(rect);
    }
    if ((flags & kFlagsMask) == kFlagsMaximized) widget.setWindowState(Qt::WindowMaximized);
}

bool saveWindowGeometry(QSettings& store, const QString& name, const QWidget& widget) {
    const QRect rect = normalGeometry(widget);
    const std::array<int16_t, 3> record = {stateFlags(widget), toField(rect.width()),
                                           toField(rect.height())};
    return writeRecord(store, name, record);
}

void restoreWindowGeometry(const QSettings& store, const QString& name, QWidget& widget) {
    std::array<int16_t, 3> record{};
    if (!readRecord(store, name, record)) return;
    const int flags = record[0];
    if ((flags & kFlagsMask) == kFlagsMaximizedOnScreen) {
        widget.setWindowState(Qt::WindowMaximized);
        return;
    }
    const QSize size(record[1], record[2]);
    widget.resize(size);
    if (widget.size() != size) widget.resize(size);
    if (screenIndexOfWidget(&widget) < 0) centreOnScreen(&widget, -1);
    if ((flags & kFlagsMask) == kFlagsMaximized) widget.setWindowState(Qt::WindowMaximized);
}

}  // namespace brelka
