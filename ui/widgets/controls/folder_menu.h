// FolderMenuManager: fills an ActionsMenu with the entries of a folder: files matching the
// name filter as actions (their absolute paths as data), sub-folders as sub-menus that are
// read only when the user opens them, or, with sections on, as titled sections of the same
// menu. fileSelected carries the chosen file's absolute path.
#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace brelka {

class ActionsMenu;

// Orders two entries of a folder menu: true when `a` comes before `b`.
using FolderOrder = bool (*)(const QFileInfo& a, const QFileInfo& b);

// The application's default folder order: folders before files; among folders "General",
// then "Advanced", then the others; otherwise by lower-cased file name.
bool presetFolderOrder(const QFileInfo& a, const QFileInfo& b);

class FolderMenuManager : public QObject {
    Q_OBJECT

public:
    FolderMenuManager(const QString& nameFilter, const QString& rootFolder, QObject* parent = nullptr);

    // Fills `menu` from the root folder (a menu that already has entries is left as it is).
    void buildMenu(ActionsMenu* menu, bool sections, FolderOrder order, const QString& title);

signals:
    void fileSelected(const QString& fileName);

private slots:
    void onFileActionTriggered();
    void onFileActionHovered(QAction* action);

private:
    void walk(const QString& path, ActionsMenu* menu, bool sections, bool nested, int sectionIndex, FolderOrder order,
              const QString& title);
    QFileInfoList listing(const QString& path, bool sorted, FolderOrder order) const;

    QString nameFilter_;
    QString rootFolder_;
};

}  // namespace brelka
