/*
 * Gives widgets icons for several device pixel ratios and reacts when the ratio changes. The
 * constructor puts a filter on the owner, whose first show leads through onFirstShow to updateDPI;
 * that walks the widget tree and rebuilds the icons once. Later, main windows and dialogs hear of
 * changes from their screens, and onRatioMayHaveChanged starts another walk that passes them on to
 * nested DPICapable parts.
 */
#include "ui/widgets/style/dpi_capable.h"

#include "ui/common/utilities.h"
#include "ui/widgets/style/dpi_capable_p.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QVariant>
#include <QWindow>

#include <cmath>
#include <optional>

namespace brelka {
namespace {

constexpr char kIconFileNameProperty[] = "iconFileName";
constexpr qreal kPaddedRatio = 1.25;
constexpr qreal kLargeRatio = 2.0;

// Main windows and dialogs (subclasses included) follow their screens themselves.
bool isTopLevelKind(const QWidget* widget) {
    return widget->inherits("QMainWindow") || widget->inherits("QDialog");
}

// "open.png" gives "openDisabled.png"; a name without that ending gives an empty string, which
// createIcon takes as no disabled image.
QString disabledName(const QString& name) {
    return name.endsWith(QLatin1String(".png")) ? name.left(name.size() - 4) + QStringLiteral("Disabled.png")
                                                : QString();
}

// A 16 x 16 image becomes 32 x 32 pixels at ratio 2.0 and so still measures 16 x 16 logical units.
QPixmap doubled(const QPixmap& pixmap) {
    QPixmap large = pixmap.scaled(qRound(pixmap.width() * kLargeRatio), qRound(pixmap.height() * kLargeRatio),
                                  Qt::KeepAspectRatio, Qt::SmoothTransformation);
    large.setDevicePixelRatio(kLargeRatio);
    return large;
}

// The large image of `name`, or the doubled small one.
QPixmap largeImage(const QString& name, const QPixmap& small) {
    const QString path = DPICapable::largeIconsPath + name;
    if (QFile::exists(path)) {
        QPixmap large(path);
        large.setDevicePixelRatio(kLargeRatio);
        return large;
    }
    return doubled(small);
}

// The icon rebuilt from the small icons, or nothing when it stays as it is: an icon
// without images or without a name stays, and so does one whose file is not among the
// small icons (a button keeps its picture rather than losing it).
std::optional<QIcon> rebuilt(const QIcon& icon, const QObject* holder) {
    if (icon.availableSizes(QIcon::Normal, QIcon::Off).isEmpty()) {
        return std::nullopt;
    }
    QString name = icon.name();
    if (name.isEmpty() && holder != nullptr) {
        name = iconFileName(holder);
    }
    if (name.isEmpty()) {
        return std::nullopt;
    }
    // Any folder in the name is dropped, since createIcon looks in the small icon folder.
    QIcon fresh = DPICapable::createIcon(QFileInfo(name).fileName());
    if (fresh.isNull()) {
        return std::nullopt;
    }
    return fresh;
}

}  // namespace

namespace detail {

// Centres the image unscaled in a transparent frame a quarter larger: 16 x 16 becomes 20 x 20 with
// 2 pixels on each side, again 16 logical units at ratio 1.25. No resampling blurs it.
QPixmap paddedCopy(const QPixmap& pixmap) {
    const int width = qRound(pixmap.width() * kPaddedRatio);
    const int height = qRound(pixmap.height() * kPaddedRatio);
    QPixmap padded(width, height);
    padded.fill(Qt::transparent);
    {
        QPainter painter(&padded);
        QPixmap source = pixmap;
        source.setDevicePixelRatio(1.0);
        painter.drawPixmap((width - pixmap.width()) / 2, (height - pixmap.height()) / 2, source);
    }
    // Set after the painter has ended; set earlier, the ratio would scale the painter's
    // coordinates.
    padded.setDevicePixelRatio(kPaddedRatio);
    return padded;
}

}  // namespace detail

const QString DPICapable::smallIconsPath = QString::fromLatin1(kSmallIconFolder);
const QString DPICapable::largeIconsPath = QString::fromLatin1(kLargeIconFolder);

DPICapableEventFilter::DPICapableEventFilter(QObject* parent) : QObject(parent) {}

bool DPICapableEventFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched == parent()) {
        // Removed at the first show, so parentShown comes once; the event itself still goes on to
        // the widget.
        parent()->removeEventFilter(this);
        emit parentShown();
    }
    return false;
}

DPICapable::DPICapable(QWidget* widget) : showFilter_(new DPICapableEventFilter(widget)), ownerWidget_(widget) {
    widget->installEventFilter(showFilter_);
    // Other widgets take no screen signals; the walk of an enclosing DPICapable window reaches
    // them.
    if (isTopLevelKind(widget)) {
        for (QScreen* screen : QGuiApplication::screens()) {
            connectScreen(screen);
        }
        connections_.append(QObject::connect(qApp, &QGuiApplication::screenAdded,
                                             [this](QScreen* screen) { connectScreen(screen); }));
    }
    QObject::connect(showFilter_.data(), &DPICapableEventFilter::parentShown, [this] { onFirstShow(); });
}

DPICapable::~DPICapable() {
    // Deleting the filter also ends the parentShown connection, which is not in the list below.
    delete showFilter_.data();
    // These lambdas capture this without a context object, and the screens and the application can
    // outlive it, so Qt would go on calling them if they were not disconnected.
    for (const QMetaObject::Connection& connection : connections_) {
        QObject::disconnect(connection);
    }
}

void DPICapable::connectScreen(QScreen* screen) {
    connections_.append(QObject::connect(screen, &QScreen::logicalDotsPerInchChanged,
                                         [this](qreal) { onRatioMayHaveChanged(true); }));
    connections_.append(QObject::connect(screen, &QScreen::physicalDotsPerInchChanged,
                                         [this](qreal) { onRatioMayHaveChanged(true); }));
}

void DPICapable::onFirstShow() {
    shown_ = true;
    if (isTopLevelKind(ownerWidget_)) {
        if (ownerWidget_->windowHandle() == nullptr) {
            // winId() forces the native window into being; without its handle screenChanged could
            // not be connected.
            ownerWidget_->winId();
        }
        if (QWindow* window = ownerWidget_->windowHandle()) {
            connections_.append(QObject::connect(window, &QWindow::screenChanged,
                                                 [this](QScreen*) { onRatioMayHaveChanged(false); }));
        }
    }
    updateDPI();
}

void DPICapable::onRatioMayHaveChanged(bool nudge) {
    const qreal ratio = ownerWidget_->devicePixelRatioF();
    // One change can arrive through several signals and screens; only the first that finds a new
    // ratio does the work.
    if (ratio == lastDevicePixelRatio_) {
        return;
    }
    lastDevicePixelRatio_ = ratio;
    updateDPI();
    QStyle* style = ownerWidget_->style();
    style->unpolish(ownerWidget_);
    style->polish(ownerWidget_);
    if (nudge) {
        // The two moves cancel out: x goes from 100 to 101 and back to 100.
        ownerWidget_->move(ownerWidget_->pos() + QPoint(1, 0));
        ownerWidget_->move(ownerWidget_->pos() - QPoint(1, 0));
    }
}

void DPICapable::updateDPI() {
    walk(ownerWidget_);
    // Set after the walk, so that the whole tree gets its icons. Later walks skip them, as the
    // rebuilt icons already hold images for several ratios, and serve the nested parts.
    iconsUpdated_ = true;
}

void DPICapable::walk(QWidget* widget) {
    // Switching updates off also marks the child widgets, so they find them off and leave them so;
    // the widget that did the switching turns them on again. One that came in with updates off
    // stays that way.
    const bool updatesWereOn = !widget->testAttribute(Qt::WA_UpdatesDisabled);
    if (updatesWereOn) {
        widget->setUpdatesEnabled(false);
    }
    if (!iconsUpdated_) {
        rebuildIcons(widget);
    }
    // The owner must not count as nested: its updateDPI would start this same walk again without
    // end.
    DPICapable* nested = widget != ownerWidget_ ? dynamic_cast<DPICapable*>(widget) : nullptr;
    if (nested != nullptr) {
        // A nested part handles its own subtree, at its own first show if not shown yet.
        if (nested->shown_ && !isTopLevelKind(nested->ownerWidget_)) {
            nested->updateDPI();
        }
    } else {
        for (QObject* child : widget->children()) {
            auto* childWidget = qobject_cast<QWidget*>(child);
            if (childWidget != nullptr && qobject_cast<QDialogButtonBox*>(childWidget) == nullptr) {
                walk(childWidget);
            }
        }
    }
    if (updatesWereOn) {
        widget->setUpdatesEnabled(true);
    }
}

void DPICapable::rebuildIcons(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (std::optional<QIcon> icon = rebuilt(button->icon(), button)) {
            button->setIcon(*icon);
        }
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        for (int index = 0; index < tabs->count(); ++index) {
            // The page widget carries the stored file name, as a tab is no object of its own.
            if (std::optional<QIcon> icon = rebuilt(tabs->tabIcon(index), tabs->widget(index))) {
                tabs->setTabIcon(index, *icon);
            }
        }
    } else if (auto* menu = qobject_cast<QMenu*>(widget)) {
        if (std::optional<QIcon> icon = rebuilt(menu->icon(), menu)) {
            menu->setIcon(*icon);
        }
        for (QAction* action : menu->actions()) {
            if (std::optional<QIcon> icon = rebuilt(action->icon(), action)) {
                action->setIcon(*icon);
            }
        }
    }
}

QIcon DPICapable::createIcon(const QString& iconName, QSize* size) {
    const QString smallPath = smallIconsPath + iconName;
    if (iconName.isEmpty() || !QFile::exists(smallPath)) {
        if (size != nullptr) {
            *size = QSize(-1, -1);
        }
        return QIcon();
    }
    const QString disabled = disabledName(iconName);
    QIcon icon;
    icon.addFile(smallPath, QSize(), QIcon::Normal, QIcon::Off);
    const QPixmap small(smallPath);
    icon.addPixmap(detail::paddedCopy(small), QIcon::Normal, QIcon::Off);
    if (size != nullptr) {
        *size = small.size();
    }
    // The disabled image is optional; without it QIcon derives the greyed look from the normal
    // one.
    const bool hasDisabled = !disabled.isEmpty() && QFile::exists(smallIconsPath + disabled);
    QPixmap smallDisabled;
    if (hasDisabled) {
        smallDisabled = QPixmap(smallIconsPath + disabled);
        icon.addPixmap(smallDisabled, QIcon::Disabled, QIcon::Off);
        icon.addPixmap(detail::paddedCopy(smallDisabled), QIcon::Disabled, QIcon::Off);
    }
    icon.addPixmap(largeImage(iconName, small), QIcon::Normal, QIcon::Off);
    if (hasDisabled) {
        icon.addPixmap(largeImage(disabled, smallDisabled), QIcon::Disabled, QIcon::Off);
    }
    return icon;
}

void DPICapable::setButtonIcon(QAbstractButton* button, const QString& iconName) {
    QSize size;
    const QIcon icon = createIcon(iconName, &size);
    // The small image's own size avoids rescaling. For a missing icon it is (-1, -1), and the
    // button falls back to the style's icon size.
    button->setIconSize(size);
    button->setIcon(icon);
}

QPixmap DPICapable::createPixmap(const QString& iconName) const {
    if (iconName.isEmpty()) {
        return QPixmap();
    }
    const QPixmap small(smallIconsPath + iconName);
    const qreal ratio = ownerWidget_->devicePixelRatioF();
    if (ratio <= 1.0) {
        return small;
    }
    QPixmap large(largeIconsPath + iconName);
    if (large.isNull()) {
        large = small;
    }
    // Sized from the small image, not the large: 16 pixels at ratio 1.5 give 24, which measures 16
    // units again. The result fits this ratio only, so a caller must ask again after a change.
    QPixmap result = large.scaled(qRound(small.width() * ratio), qRound(small.height() * ratio),
                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(ratio);
    return result;
}

QCursor DPICapable::createCursor(Qt::CursorShape shape) const { return QCursor(shape); }

void setIconFileName(QObject* holder, const QString& fileName) {
    holder->setProperty(kIconFileNameProperty, fileName);
}

// Empty when nothing was stored, which makes rebuilt() leave a nameless icon alone.
QString iconFileName(const QObject* holder) { return holder->property(kIconFileNameProperty).toString(); }

}  // namespace brelka
