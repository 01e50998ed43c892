/*
 * Turns a folder on disk into menu entries, one level at a time. buildMenu walks the root; a
 * sub-folder becomes either a section filled at once or an empty sub-menu that is walked when its
 * action is hovered. Each action carries its absolute path as data, which the hover slot reads to
 * fill a sub-menu and the trigger slot to emit fileSelected. The manager must therefore live as
 * long as the menu is in use.
 */
#include "ui/widgets/controls/folder_menu.h"

#include "ui/widgets/controls/actions_menu.h"

#include <QAction>
#include <QDir>

#include <algorithm>

namespace brelka {
namespace {

int folderRank(const QFileInfo& info) {
    if (info.fileName() == QLatin1String("General")) return 0;
    if (info.fileName() == QLatin1String("Advanced")) return 1;
    return 2;
}

// A name shown as it is: "&" would otherwise mark a shortcut.
QString menuText(QString name) { return name.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

// Gives, for example, General, Advanced, Custom, then b.txt. Names that differ only in case count
// as equal, and the stable sort in listing keeps them as they came.
bool presetFolderOrder(const QFileInfo& a, const QFileInfo& b) {
    if (a.isDir() != b.isDir()) return a.isDir();
    if (a.isDir()) {
        const int ra = folderRank(a), rb = folderRank(b);
        if (ra != rb) return ra < rb;
    }
    return a.fileName().toLower() < b.fileName().toLower();
}

FolderMenuManager::FolderMenuManager(const QString& nameFilter, const QString& rootFolder, QObject* parent)
    : QObject(parent), nameFilter_(nameFilter), rootFolder_(rootFolder) {}

void FolderMenuManager::buildMenu(ActionsMenu* menu, bool sections, FolderOrder order, const QString& title) {
    walk(rootFolder_, menu, sections, false, 0, order, title);
}

QFileInfoList FolderMenuManager::listing(const QString& path, bool sorted, FolderOrder order) const {
    const QDir dir(path);
    if (!dir.exists()) return {};
    // AllDirs lets folders through whatever the name filter says; the filter applies to files.
    const QDir::Filters filters = QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot;
    if (sorted) {
        return dir.entryInfoList({nameFilter_}, filters, QDir::Name | QDir::DirsFirst | QDir::IgnoreCase);
    }
    QFileInfoList entries = dir.entryInfoList({nameFilter_}, filters, QDir::Unsorted);
    // Here order must not be null; walk asks for this branch only when it has one.
    std::stable_sort(entries.begin(), entries.end(), order);
    return entries;
}

void FolderMenuManager::walk(const QString& path, ActionsMenu* menu, bool sections, bool nested, int sectionIndex,
                             FolderOrder order, const QString& title) {
    if (!nested) {
        // Hovering the same entry again must not fill its menu twice.
        if (!menu->actions().isEmpty()) return;
        menu->clear();
        menu->addGroup(0, false);
        menu->setSectionTitle(0, 0, QString());
        // The menu of an empty folder can be walked again, so the connection must be unique.
        connect(menu, &QMenu::hovered, this, &FolderMenuManager::onFileActionHovered, Qt::UniqueConnection);
    }
    const bool ordered = sections && order != nullptr;
    const QFileInfoList entries = listing(path, !ordered, order);
    int current = sectionIndex;
    int next = nested ? sectionIndex + 1 : 1;
    // With a title, the root's files go to section 1 and folders start at 2; without one, files
    // use section 0 and folders start at 1.
    if (!nested && !title.isEmpty() && !entries.isEmpty()) {
        menu->setSectionTitle(0, 1, title);
        current = 1;
        next = 2;
    }
    QFileInfoList folders;
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            if (sections) {
                folders.append(entry);
                continue;
            }
            auto* action = new QAction(menuText(entry.fileName()), menu);
            action->setData(entry.absoluteFilePath());
            // Looks one level ahead: a folder with nothing to list gets no sub-menu.
            if (!listing(entry.absoluteFilePath(), true, nullptr).isEmpty()) action->setMenu(new ActionsMenu(menu));
            menu->addExistingAction(nullptr, action, false, false, 0, current);
        } else {
            auto* action = new QAction(menuText(entry.completeBaseName()), menu);
            action->setData(entry.absoluteFilePath());
            connect(action, &QAction::triggered, this, &FolderMenuManager::onFileActionTriggered);
            menu->addExistingAction(nullptr, action, false, false, 0, current);
        }
    }
    // Folders come after all files of the root. Each is walked with sections off, so deeper
    // folders become sub-menus inside its section.
    for (const QFileInfo& folder : folders) {
        const int section = next++;
        const QString name = title.isEmpty() ? folder.fileName() : QStringLiteral("  ") + folder.fileName();
        menu->setSectionTitle(0, section, name);
        walk(folder.absoluteFilePath(), menu, false, true, section, nullptr, QString());
    }
}

void FolderMenuManager::onFileActionHovered(QAction* action) {
    auto* submenu = action != nullptr ? qobject_cast<ActionsMenu*>(action->menu()) : nullptr;
    if (submenu == nullptr || !action->data().isValid()) return;
    walk(action->data().toString(), submenu, false, false, 0, nullptr, QString());
}

void FolderMenuManager::onFileActionTriggered() {
    // sender() is valid only in a call made by a signal, so this slot must not be called directly.
    auto* action = qobject_cast<QAction*>(sender());
    if (action != nullptr && action->data().isValid()) emit fileSelected(action->data().toString());
}

}  // namespace brelka
