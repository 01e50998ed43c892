// Small label classes: LinkLabel (a clickable text coloured by the application style
// sheet), DoubleClickableLabel (reports mouse gestures, shows an icon by name),
// EditableLabel (a number edited in place or with the mouse wheel) and PercentLabel (a
// percentage over a filled bar).
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QCursor>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPoint>
#include <QValidator>

class QMenu;

// The classes that the application style sheet selects by name live in the global
// namespace: the toolkit's type selectors match the full class name, and a class inside
// brelka would answer "brelka--LinkLabel". brelka names them through using-declarations.
class LinkLabel : public QLabel {
    Q_OBJECT
    // An int property, so that the sheet's selectors name the family by its number.
    Q_PROPERTY(int colorsSet READ colorsSetNumber WRITE setColorsSetNumber)
    Q_PROPERTY(bool changeColorOnHover READ changeColorOnHover WRITE setChangeColorOnHover)
    Q_PROPERTY(bool useDisabledColor READ useDisabledColor WRITE setUseDisabledColor)
    Q_PROPERTY(bool bold READ bold WRITE setBold)

public:
    // The colour family of the style sheet; its selectors name the values by number.
    enum ColorsSetT { Default = 0, DefaultLink = 1, Url = 2, Highlight = 3, MenuTitle = 4 };
    Q_ENUM(ColorsSetT)

    explicit LinkLabel(QWidget* parent = nullptr);

    ColorsSetT colorsSet() const { return colorsSet_; }
    int colorsSetNumber() const { return int(colorsSet_); }
    void setColorsSetNumber(int set) { setColorsSet(ColorsSetT(set)); }
    bool changeColorOnHover() const { return changeColorOnHover_; }
    bool useDisabledColor() const { return useDisabledColor_; }
    bool bold() const { return bold_; }
    // Each setter re-polishes the label when the value changes, so the sheet applies at once.
    void setColorsSet(ColorsSetT set);
    void setChangeColorOnHover(bool on);
    void setUseDisabledColor(bool on);
    void setBold(bool on);
    void setUnderlined(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void repolish();

    ColorsSetT colorsSet_ = Default;
    bool changeColorOnHover_ = true;
    bool useDisabledColor_ = false;
    bool bold_ = false;
    QPoint pressPosition_;
    bool pressed_ = false;
    bool moved_ = false;
};

class PercentLabel : public QLabel {
    Q_OBJECT

public:
    explicit PercentLabel(QWidget* parent = nullptr);
    void setPercent(int percent);
    int percent() const { return percent_; }
    // The bar behind the text, and the second colour the profile panels keep with it.
    void setBarColor(const QColor& color);
    QColor barColor() const { return barColor_; }
    void setSecondColor(const QColor& color) { secondColor_ = color; }
    QColor secondColor() const { return secondColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int percent_ = 0;
    QColor barColor_ = QColor(255, 255, 255);
    QColor secondColor_ = QColor(255, 255, 255);
};

namespace brelka {

using ::LinkLabel;
using ::PercentLabel;

class DoubleClickableLabel : public QLabel, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    explicit DoubleClickableLabel(QWidget* parent = nullptr);

    // Press, release and context-menu signals, the hover pixmap and the menu work only in
    // click mode.
    void setClickMode(bool on) { clickMode_ = on; }
    void setHoverHighlight(bool on) { hoverHighlight_ = on; }
    void setEnabledCursor(const QCursor& cursor) { enabledCursor_ = cursor; }
    // Popped up at the release point; not owned.
    void setMenu(QMenu* menu) { menu_ = menu; }
    QString iconName() const { return iconName_; }

    void updateDPI() override;

signals:
    void pressed(QMouseEvent* e);
    void released(QMouseEvent* e);
    void doubleClicked(QMouseEvent* e);
    void contextMenuRequested(QContextMenuEvent* e);

public slots:
    void setPixmap(const QPixmap& pixmap);
    void setIconName(const QString& iconName);
    void setEnabled(bool isEnabled);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showHoverPixmap(QIcon::Mode mode);

    bool clickMode_ = false;
    bool hoverHighlight_ = false;
    QString iconName_;
    QPixmap pixmap_;
    QCursor enabledCursor_;
    QMenu* menu_ = nullptr;
};

class EditableLabel : public QLabel, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // The in-place editor: a right-aligned line edit whose wheel steps the number.
    class Edit : public QLineEdit {
    public:
        explicit Edit(EditableLabel* label);

    protected:
        void wheelEvent(QWheelEvent* event) override;

    private:
        EditableLabel* label_;
    };

    class Validator : public QValidator {
    public:
        explicit Validator(EditableLabel* label);
        State validate(QString& input, int& pos) const override;
        void fixup(QString& input) const override;

    private:
        EditableLabel* label_;
    };

    explicit EditableLabel(QWidget* parent = nullptr);

    // The text is not refreshed until the next setValue. A step below 1 counts as 1.
    void setRange(int minimum, int maximum, int step, QChar suffix);
    void setValueTexts(const QHash<int, QString>& valueTexts);
    void setEditShifts(int left, int right);
    // Shows the value snapped to the step grid from the minimum (not clamped); no signal.
    void setValue(int value);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int step() const { return step_; }
    QChar suffix() const { return suffix_; }
    Edit* editor() const { return edit_; }
    Validator* validator() const { return validator_; }
    // The text shown for a value: its special text, else the number with the suffix, with
    // "+" before a value that is not negative when the minimum is.
    QString valueText(int value) const;

signals:
    void valueEdited(int newValue);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onEditingFinished();

private:
    QString withoutSuffix(const QString& text) const;

    Edit* edit_;
    int minimum_ = 0;
    int maximum_ = 0;
    int step_ = 1;
    int value_ = 0;
    int editLeftShift_ = 0;
    int editRightShift_ = 0;
    QChar suffix_;
    Validator* validator_;
    QHash<int, QString> valueTexts_;
    QHash<QString, int> textValues_;
};

// A decimal integer in the C locale; 0 (and false in `ok`) when the text is not one.
int parseLabelInteger(const QString& text, bool* ok = nullptr);

}  // namespace brelka
