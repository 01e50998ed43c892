// CommonToolbar: the base of the toolbar row above a page's viewer. It links the bar to its
// owner page, wires it to the editor window, offers the row of buttons whose widths the window
// equalises across pages, and draws status icons at the right end of the bar, each with a tool
// tip refreshed while the pointer rests on it.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace brelka {

class BaseFiltrationTaskEditorForm;
class CommonEditorPage;
class ZkTask;

class CommonToolbar : public QWidget, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    struct StatusIcon {
        QPixmap pixmap;
        QString name;
        QString toolTip;
    };
    static constexpr int kToolTipRefreshMs = 100;

    explicit CommonToolbar(QWidget* parent = nullptr);
    ~CommonToolbar() override;

    // The widget whose visible push buttons the window gives one common width; none here.
    virtual QWidget* buttonRow() const { return nullptr; }
    // Connects the window's controlsStateChanged(); the concrete bars add their own wiring.
    virtual void attach();

    CommonEditorPage* page() const { return page_; }
    void setPage(CommonEditorPage* page) { page_ = page; }
    BaseFiltrationTaskEditorForm* editorWindow() const;
    ZkTask* task() const;

    // The top-left corner of status icon `index` (in key order), in logical pixels.
    QPoint iconPosition(int index) const;
    const QMap<int, StatusIcon>& statusIcons() const { return statusIcons_; }
    QPoint toolTipPos() const { return toolTipPos_; }
    // One refresh step with the pointer at `globalPos`: while it rests where the tip was shown
    // and a tip is visible, the tip is asked for again. Answers whether it asked.
    bool refreshToolTip(QPoint globalPos);

protected slots:
    virtual void updateControlsState() {}

private slots:
    void onRefreshToolTipTimeout();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The concrete bars of this system add none; the map is theirs to fill.
    QMap<int, StatusIcon> statusIcons_;

private:
    CommonEditorPage* page_ = nullptr;
    QPoint toolTipPos_;
};

}  // namespace brelka
