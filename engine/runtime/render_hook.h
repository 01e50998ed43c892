// The render hook: one process-wide function that the engine's frame render entry calls
// first, before any other work of the render. The application layer installs it to pick up
// preferences that other instances saved; without a hook a render does nothing extra.
#pragma once

namespace brelka {

using RenderHook = void (*)();

// Installs the hook (null removes it); answers the previous one. Any thread may call.
RenderHook setRenderHook(RenderHook hook) noexcept;
RenderHook renderHook() noexcept;

// What the render entry points call first.
inline void callRenderHook() {
    if (const RenderHook hook = renderHook()) hook();
}

}  // namespace brelka
