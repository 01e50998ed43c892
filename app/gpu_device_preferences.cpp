#include "app/gpu_device_preferences.h"

#include <algorithm>
#include <charconv>

namespace brelka {
namespace {

// The leading decimal integer of `text` (an optional "-", then digits); 0 when there is none
// or it does not fit.
int64_t leadingInteger(std::string_view text) {
    int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

std::array<int64_t, kMaxSelectionDevices> defaultPercents(const BaseOptionsDefaults& defaults) {
    std::array<int64_t, kMaxSelectionDevices> percents{};
    percents.fill(defaults.memoryPercent);
    return percents;
}

}  // namespace

std::vector<DeviceTextEntry> splitDeviceText(const std::string& text) {
    std::vector<DeviceTextEntry> entries;
    DeviceTextEntry current;
    bool inRest = false;
    bool hasEquals = false;
    const auto finish = [&] {
        if (!current.raw.empty()) {
            if (!hasEquals) current.id.clear();  // an entry without "=" names no device
            entries.push_back(std::move(current));
        }
        current = DeviceTextEntry{};
        inRest = false;
        hasEquals = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            if (i + 1 >= text.size()) break;  // a trailing backslash escapes nothing
            const char next = text[++i];
            current.raw += c;
            current.raw += next;
            (inRest ? current.rest : current.id) += next;
            continue;
        }
        if (c == ';') {
            finish();
            continue;
        }
        current.raw += c;
        if (c == '=' && !inRest) {
            inRest = true;
            hasEquals = true;
        } else {
            (inRest ? current.rest : current.id) += c;
        }
    }
    finish();
    return entries;
}

void GpuDevicePreferences::setStored(bool found, std::string devicesText, bool useOnlyGpu) {
    automatic_ = !found;
    devicesText_ = std::move(devicesText);
    useOnlyGpuStored_ = useOnlyGpu;
    textCurrent_ = true;
    selectionCurrent_ = false;
}

const GPUDeviceSelection& GpuDevicePreferences::selection(const GpuRegistrySnapshot& registry) {
    if (selectionCurrent_ && parsedWith_ == registry) return selection_;
    // A changed selection is written into the text first (against the registry it was made
    // for), so that matching it against another registry loses nothing.
    if (!textCurrent_ && selectionCurrent_) rebuildText(parsedWith_);
    parse(registry);
    return selection_;
}

void GpuDevicePreferences::parse(const GpuRegistrySnapshot& registry) {
    GPUDeviceSelection parsed;
    const auto percents = defaultPercents(*defaults_);
    // With no explicit choice stored only the default percentages and the defaults' device
    // count; otherwise the GPU layer matches the text against its registry.
    parseGPUDeviceSettings(automatic_ ? std::string_view() : std::string_view(devicesText_),
                           parsed, registry.deviceIds, percents);
    if (automatic_ && registry.defaultDevice >= 0 &&
        registry.defaultDevice < kMaxSelectionDevices &&
        registry.defaultDevice < static_cast<int>(registry.deviceIds.size())) {
        parsed.use[registry.defaultDevice] = 1;
        parsed.recount();
    }
    const bool useOnly = automatic_ ? defaults_->useOnlyGpu : useOnlyGpuStored_;
    parsed.useOnlyGPU = parsed.count > 0 && useOnly ? 1 : 0;

    selection_ = parsed;
    selectionCurrent_ = true;
    parsedWith_ = registry;
    // An explicit choice read from the text still is that text; only the automatic choice
    // has to be written out (the next save records it).
    if (automatic_) textCurrent_ = false;
}

GPUDeviceSelection GpuDevicePreferences::plainSelection(const GpuRegistrySnapshot& registry,
                                                        DeviceIdList* ids) {
    devicesText(registry);  // a changed selection is read from its new text
    GPUDeviceSelection plain;
    if (ids != nullptr) ids->fill(std::string());
    if (!automatic_) {
        const std::vector<DeviceTextEntry> entries = splitDeviceText(devicesText_);
        const size_t n = std::min<size_t>(entries.size(), kMaxSelectionDevices);
        for (size_t i = 0; i < n; ++i) {
            const DeviceTextEntry& entry = entries[i];
            const std::string_view rest = entry.rest;
            const size_t comma = rest.find(',');
            plain.use[i] = leadingInteger(rest.substr(0, comma)) != 0 ? 1 : 0;
            plain.memoryPercent[i] =
                comma == std::string_view::npos ? 0 : leadingInteger(rest.substr(comma + 1));
            if (ids != nullptr) (*ids)[i] = entry.id;
        }
        plain.recount();
    }
    const bool useOnly = automatic_ ? defaults_->useOnlyGpu : useOnlyGpuStored_;
    plain.useOnlyGPU = plain.count > 0 && useOnly ? 1 : 0;
    return plain;
}

bool GpuDevicePreferences::setSelection(const GPUDeviceSelection& selection,
                                        const GpuRegistrySnapshot& registry) {
    if (this->selection(registry) == selection) return false;
    selection_ = selection;
    selectionCurrent_ = true;
    parsedWith_ = registry;
    textCurrent_ = false;
    return true;
}

void GpuDevicePreferences::rebuildText(const GpuRegistrySnapshot& registry) {
    if (!selectionCurrent_) parse(registry);
    std::string text = formatGPUDeviceSettings(selection_, registry.deviceIds);
    // Entries of devices that the registry does not hold now stay as they were stored.
    for (const DeviceTextEntry& entry : splitDeviceText(devicesText_)) {
        if (entry.id.empty()) continue;
        const auto& ids = registry.deviceIds;
        if (std::find(ids.begin(), ids.end(), entry.id) != ids.end()) continue;
        if (!text.empty()) text += ';';
        text += entry.raw;
    }
    devicesText_ = std::move(text);
    useOnlyGpuStored_ = selection_.count > 0 && selection_.useOnlyGPU != 0;
    automatic_ = false;
    textCurrent_ = true;
}

const std::string& GpuDevicePreferences::devicesText(const GpuRegistrySnapshot& registry) {
    if (!textCurrent_) rebuildText(selectionCurrent_ ? GpuRegistrySnapshot(parsedWith_) : registry);
    return devicesText_;
}

bool GpuDevicePreferences::useOnlyGpuStored(const GpuRegistrySnapshot& registry) {
    devicesText(registry);
    return useOnlyGpuStored_;
}

}  // namespace brelka
