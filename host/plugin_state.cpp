#include "host/plugin_state.h"

namespace brelka {

PluginState& pluginState() {
    // Plain atomics: usable from the first command to the last static destructor.
    static PluginState state;
    return state;
}

}  // namespace brelka
