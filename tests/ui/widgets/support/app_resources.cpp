// The application's resource bundles, registered once the QApplication exists: inside the
// static library their automatic registration is not linked in unless referenced.
#include "app/resource_bundles.h"
#include "ui/support/qt_test_environment.h"

namespace {

const brelka::test::QtTestSetUp registerBundles(&brelka::registerResourceBundles);

}  // namespace
