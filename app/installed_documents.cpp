/*
 * Joins the installation folder and a fixed file name, then hands over the path.
 */
#include "app/installed_documents.h"

#include "app/application.h"
#include "ui/common/web_links.h"

namespace brelka {

void openReadMe() { openLocalFile(initDir() + QStringLiteral("/ReadMe.txt")); }

void openWhatsNew() { openLocalFile(initDir() + QStringLiteral("/WhatsNew.txt")); }

}  // namespace brelka
