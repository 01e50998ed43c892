// The icon file name for the current colour theme: "%1" becomes "Dark" in the dark theme and
// nothing otherwise (the light name when no stylist exists). Names without "%1" stay as
// they are.
#pragma once

#include "ui/widgets/style/application_stylist.h"

#include <QString>

namespace brelka {

inline QString themedIconName(const QString& name) {
    if (const ApplicationStylist* stylist = ApplicationStylist::current()) {
        return stylist->themedResourceName(name);
    }
    return name.contains(QLatin1Char('%')) ? name.arg(QString()) : name;
}

}  // namespace brelka
