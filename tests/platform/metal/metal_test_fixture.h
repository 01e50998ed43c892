// A fixture for the Metal stand-in's tests: configures stand-in devices on the OpenCL device
// of this machine, records the diagnostics and checks that the test released everything.
#pragma once

#include "platform/metal/metal.h"
#include "platform/metal/metal_configuration.h"
#include "platform/metal/metal_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::metal {

class MetalStandInTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::reset();
        setDiagnosticHandler([this](const std::string& text) {
            std::lock_guard<std::mutex> guard(diagnosticsMutex_);
            diagnostics_.push_back(text);
        });
        Configuration configuration;
        for (int i = 0; i < deviceCount(); ++i) {
            DeviceDescription d;
            d.name = "Stand-in GPU " + std::to_string(i + 1);
            d.memoryBytes = 256ull << 20;
            configuration.devices.push_back(d);
        }
        ASSERT_TRUE(setConfiguration(configuration));
        devices_ = copyAllDevices();
        if (devices_.size() != static_cast<size_t>(deviceCount())) GTEST_SKIP() << "no OpenCL device";
        device_ = devices_.front();
    }

    void TearDown() override {
        device_.reset();
        devices_.clear();
        const testing::Counters c = testing::counters();
        EXPECT_EQ(c.liveObjects, 0);
        EXPECT_EQ(c.workerThreads, 0);
        for (const auto& d : c.devices) {
            EXPECT_EQ(d.liveBuffers, 0);
            EXPECT_EQ(d.liveBufferBytes, 0);
        }
        testing::reset();
        setDiagnosticHandler(nullptr);
    }

    virtual int deviceCount() const { return 1; }

    std::vector<std::string> diagnostics() {
        std::lock_guard<std::mutex> guard(diagnosticsMutex_);
        return diagnostics_;
    }

    std::shared_ptr<Buffer> sharedBuffer(const std::vector<uint8_t>& bytes) {
        return device_->newBufferWithBytes(bytes.data(), bytes.size(), kResourceStorageModeShared);
    }

    static std::vector<uint8_t> bytesOf(const Buffer& buffer) {
        const auto* p = static_cast<const uint8_t*>(buffer.contents());
        return {p, p + buffer.length()};
    }

    static std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
        return bytes;
    }

    // Commits one blit and answers its command buffer.
    static std::shared_ptr<CommandBuffer> blit(CommandQueue& queue, const std::shared_ptr<Buffer>& source,
                                               uint64_t sourceOffset, const std::shared_ptr<Buffer>& destination,
                                               uint64_t destinationOffset, uint64_t size) {
        auto commands = queue.commandBuffer();
        auto encoder = commands->blitCommandEncoder();
        encoder->copyFromBuffer(source, sourceOffset, destination, destinationOffset, size);
        encoder->endEncoding();
        commands->commit();
        return commands;
    }

    // Waits, without a time limit of its own (the test's time-out bounds it), until the
    // command buffer's queue has started it.
    static void waitUntilScheduled(const CommandBuffer& commands) {
        while (commands.status() < CommandBufferStatus::Scheduled) std::this_thread::yield();
    }

    std::vector<std::shared_ptr<Device>> devices_;
    std::shared_ptr<Device> device_;

private:
    std::mutex diagnosticsMutex_;
    std::vector<std::string> diagnostics_;
};

}  // namespace platform::metal
