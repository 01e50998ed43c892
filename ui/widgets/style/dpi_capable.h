// DPICapable: the mix-in that makes a widget follow the device pixel ratio of its screen.
// It builds multi-resolution icons and ratio-scaled pixmaps from the compiled-in icon
// files, rebuilds the icons that forms put on buttons, tab pages, menus and actions at the
// widget's first show, and re-polishes top-level windows when their screen's resolution or
// their screen changes. Widgets that keep pixmaps of their own override updateDPI().
//
// A widget class derives from its Qt class first and from DPICapable second, passes itself
// to the constructor and names the mix-in in Q_INTERFACES(brelka::DPICapable), so that
// qt_metacast("DPICapable") answers the mix-in part:
//
//   class IconLabel : public QLabel, public DPICapable {
//       Q_OBJECT
//       Q_INTERFACES(brelka::DPICapable)
//   public:
//       explicit IconLabel(QWidget* parent = nullptr) : QLabel(parent), DPICapable(this) {}
//   };
#pragma once

#include <QCursor>
#include <QIcon>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QEvent;
class QWidget;

namespace brelka {

// Watches its parent widget for the first show, then leaves it.
class DPICapableEventFilter : public QObject {
    Q_OBJECT

public:
    explicit DPICapableEventFilter(QObject* parent);

signals:
    // Emitted once, at the first show of the parent widget.
    void parentShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class DPICapable {
public:
    // The icon folders: images at their design size (ratio 1) and at twice the size.
    static const QString smallIconsPath;
    static const QString largeIconsPath;

    explicit DPICapable(QWidget* widget);
    virtual ~DPICapable();
    DPICapable(const DPICapable&) = delete;
    DPICapable& operator=(const DPICapable&) = delete;

    // Walks the widget tree (rebuilding its icons the first time) and lets nested, shown
    // parts refresh. Overrides call this first, then render their own pixmaps again.
    virtual void updateDPI();

    // The multi-resolution icon of an icon file name ("Undo.png"): the small image, its copy
    // padded to 1.25 times the size, the large image (or the small one smoothly doubled),
    // and the same three of the "Disabled" file when the small folder holds one. `size`
    // receives the small image's size, or (-1, -1) when there is no such icon.
    static QIcon createIcon(const QString& iconName, QSize* size = nullptr);
    // createIcon, then the button's icon size and icon.
    static void setButtonIcon(QAbstractButton* button, const QString& iconName);
    // One pixmap of the icon for the owner widget's current ratio.
    QPixmap createPixmap(const QString& iconName) const;
    QCursor createCursor(Qt::CursorShape shape) const;

    QWidget* ownerWidget() const { return ownerWidget_; }
    bool isShown() const { return shown_; }
    bool iconsUpdated() const { return iconsUpdated_; }

private:
    void onFirstShow();
    // `nudge`: move the window one pixel right and back (screen-resolution changes only).
    void onRatioMayHaveChanged(bool nudge);
    void connectScreen(class QScreen* screen);
    void walk(QWidget* widget);
    void rebuildIcons(QWidget* widget);

    // A child of the widget: a mix-in that is not the widget itself (a scene item of a
    // view) may outlive it, and then finds the filter gone with the widget.
    QPointer<DPICapableEventFilter> showFilter_;
    bool shown_ = false;
    bool iconsUpdated_ = false;
    qreal lastDevicePixelRatio_ = 0;
    QList<QMetaObject::Connection> connections_;
    QWidget* ownerWidget_;
};

// Form icons built from files answer no name in this toolkit version; code that sets such
// an icon names its file with this property ("iconFileName") on the button, the tab's page
// widget, the menu or the action, so that the first show can rebuild it.
void setIconFileName(QObject* holder, const QString& fileName);
QString iconFileName(const QObject* holder);

}  // namespace brelka

Q_DECLARE_INTERFACE(brelka::DPICapable, "DPICapable")
