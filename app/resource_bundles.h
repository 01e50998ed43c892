// The compiled-in resource bundles (palettes, icons, help images, translations, generic
// noise profiles). They are registered when the module loads and unregistered when the
// process ends; the application layer also unregisters them at every shutdown and
// registers them again at every start-up. Registering a registered bundle and unregistering
// one that is not registered do nothing.
#pragma once

namespace brelka {

inline constexpr int kResourceBundleCount = 7;

// The bundle's name, null outside 0..kResourceBundleCount-1.
const char* resourceBundleName(int bundle);
bool resourceBundleRegistered(int bundle);

void registerResourceBundles();
void unregisterResourceBundles();

}  // namespace brelka
