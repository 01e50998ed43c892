#include "app/settings/settings_stores.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace brelka {

QString settingsFolderFromEnvironment() {
    const QString folder = qEnvironmentVariable(kSettingsFolderVariable);
    if (folder.isEmpty()) return {};
    const QFileInfo info(folder);
    if (!info.isDir()) return {};
    return info.absoluteFilePath();
}

MainSettingsStore openMainSettingsStore() {
    MainSettingsStore result;
    const QString folder = settingsFolderFromEnvironment();
    if (!folder.isEmpty()) {
        result.store = std::make_unique<QSettings>(
            folder + QLatin1Char('/') + QLatin1String(kSettingsFileName), QSettings::IniFormat);
        result.store->setFallbacksEnabled(false);
        result.fromEnvironmentFolder = true;
        return result;
    }
    result.store = openUserStore(QLatin1String(kApplicationName));
    return result;
}

std::unique_ptr<QSettings> openUserStore(const QString& application) {
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QLatin1String(kOrganisationName), application);
    store->setFallbacksEnabled(false);
    return store;
}

}  // namespace brelka
