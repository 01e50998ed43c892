#include "app/update_versions.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

namespace brelka {

namespace {

// A part made of ASCII digits only (no sign, no blanks), below 10^18.
std::optional<int64_t> versionPart(const QString& part) {
    if (part.isEmpty() || part.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

}  // namespace

int compareVersions(const QString& a, const QString& b, bool& error) {
    error = false;
    const QStringList partsA = a.split(QLatin1Char('.'));
    const QStringList partsB = b.split(QLatin1Char('.'));
    if (partsA.size() != partsB.size()) {
        error = true;
        return 0;
    }
    for (int i = 0; i < partsA.size(); ++i) {
        const std::optional<int64_t> x = versionPart(partsA[i]);
        const std::optional<int64_t> y = versionPart(partsB[i]);
        if (!x || !y) {
            error = true;
            return 0;
        }
        if (*x != *y) return static_cast<int>(std::clamp<int64_t>(*x - *y, INT_MIN, INT_MAX));
    }
    return 0;
}

bool majorVersionDiffers(const QString& a, const QString& b, bool& error) {
    const QStringList partsA = a.split(QLatin1Char('.'));
    const QStringList partsB = b.split(QLatin1Char('.'));
    error = partsA.isEmpty() || partsA.size() != partsB.size();
    if (error) return false;
    return partsA.front() != partsB.front();
}

}  // namespace brelka
