/*
 * Builds a variant's display texts from its number on each call, so a changed number shows at
 * once; only the prefix in variantName passes through translation, the other two texts stay
 * English.
 */
#include "host/tasks/variant.h"

#include <QCoreApplication>

namespace brelka {

Variant::~Variant() = default;

void Variant::copyNumberFrom(const Variant& other, int mode) {
    if (mode == 1) number = other.number;
}

QString Variant::variantName() const {
    return QCoreApplication::translate("Variant", "Variant #") + QString::number(number);
}

QString Variant::variantTag() const { return QStringLiteral("#") + QString::number(number); }

QString Variant::variantPhrase(bool capitalised) const {
    return (capitalised ? QStringLiteral("Variant ") : QStringLiteral("variant ")) + variantTag();
}

}  // namespace brelka
