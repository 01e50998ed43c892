// Command queues, command buffers, blit encoders and event commands of the stand-in.
#include "platform/metal/metal_p.h"

#include <algorithm>

namespace platform::metal::detail {
namespace {

// Runs recorded GPU work in order, one worker thread per queue. Encoders and event calls append
// commands to a command buffer; commit marks it Committed, and the worker takes it from the front
// of the queue, hands its shared buffers to the device, executes the commands, waits for OpenCL
// and calls finish. The runtime's gate mutex guards the queue order, the stopping flag and the
// final status, and rt.changed wakes workers and waiters. Commands and handlers have no lock of
// their own: they are added only before commit, and later touched only by the thread that finishes
// the buffer.
std::string rangeText(uint64_t offset, uint64_t size, uint64_t length) {
    return "[" + std::to_string(offset) + ", +" + std::to_string(size) + ") is outside its buffer of " +
           std::to_string(length) + " bytes";
}

// Nothing is checked when a copy is recorded, so a bad argument shows up only when the command
// runs, and then ends the whole command buffer in error.
class BlitCopy final : public Command {
public:
    BlitCopy(std::shared_ptr<BufferImpl> source, uint64_t sourceOffset, std::shared_ptr<BufferImpl> destination,
             uint64_t destinationOffset, uint64_t size)
        : source_(std::move(source)),
          destination_(std::move(destination)),
          sourceOffset_(sourceOffset),
          destinationOffset_(destinationOffset),
          size_(size) {}

    // Nulls are skipped because execute has not refused them yet. A copy within one shared buffer
    // adds it twice; QueueCore::execute removes the duplicate.
    void collectBuffers(std::vector<BufferImpl*>& out) const override {
        for (BufferImpl* b : {source_.get(), destination_.get()})
            if (b && b->hostVisible()) out.push_back(b);
    }

    bool execute(ExecutionContext& context, std::string& error) override {
        if (!source_ || !destination_) {
            error = "copyFromBuffer: a buffer is null";
            return false;
        }
        if (source_->deviceImpl() != &context.device || destination_->deviceImpl() != &context.device) {
            error = "copyFromBuffer: a buffer belongs to another device";
            return false;
        }
        // Subtracting avoids an overflow that offset + size could have. With a length of 100,
        // offset 90 and size 20, 20 > 10 refuses the copy; the offset test comes first so the
        // subtraction cannot wrap.
        if (sourceOffset_ > source_->length() || size_ > source_->length() - sourceOffset_) {
            error = "copyFromBuffer: source range " + rangeText(sourceOffset_, size_, source_->length());
            return false;
        }
        if (destinationOffset_ > destination_->length() || size_ > destination_->length() - destinationOffset_) {
            error = "copyFromBuffer: destination range " +
                    rangeText(destinationOffset_, size_, destination_->length());
            return false;
        }
        // An empty copy succeeds without a call, since some OpenCL versions refuse size 0.
        if (size_ == 0) return true;
        // This only queues the copy. The bytes have arrived once a later clFinish on the queue
        // returns.
        const cl_int status = context.device.cl().clEnqueueCopyBuffer(
            context.queue, source_->memory(), destination_->memory(), sourceOffset_, destinationOffset_, size_, 0,
            nullptr, nullptr);
        if (status != CL_SUCCESS) {
            error = "copyFromBuffer: OpenCL error " + std::to_string(status);
            return false;
        }
        return true;
    }

private:
    std::shared_ptr<BufferImpl> source_, destination_;
    uint64_t sourceOffset_, destinationOffset_, size_;
};

// Both directions are carried out on the worker thread: a signal drains the OpenCL queue before it
// sets the value, and a wait blocks the thread, so later commands are not even enqueued yet.
class EventCommand final : public Command {
public:
    EventCommand(std::shared_ptr<EventImpl> event, uint64_t value, bool signal)
        : event_(std::move(event)), value_(value), signal_(signal) {}

    bool execute(ExecutionContext& context, std::string& error) override {
        const char* what = signal_ ? "encodeSignalEvent" : "encodeWaitForEvent";
        if (!event_) {
            error = std::string(what) + ": the event is null";
            return false;
        }
        if (event_->deviceImpl() != &context.device) {
            error = std::string(what) + ": the event belongs to another device";
            return false;
        }
        if (signal_) {
            // The signal follows the completion of everything before it.
            if (context.device.cl().clFinish(context.queue) != CL_SUCCESS) {
                error = "encodeSignalEvent: the earlier work failed";
                return false;
            }
            // Set only after clFinish, or a waiter could read memory that the earlier commands are
            // still writing.
            event_->setSignaledValue(value_);
            return true;
        }
        // The epoch dates from when the buffer was taken off its queue, so a reset can end this
        // wait even if the value never arrives.
        if (!event_->waitFor(value_, context.epoch)) {
            error = "encodeWaitForEvent: the wait for value " + std::to_string(value_) + " was ended by a reset";
            return false;
        }
        return true;
    }

private:
    std::shared_ptr<EventImpl> event_;
    uint64_t value_;
    bool signal_;
};

class BlitEncoderImpl final : public BlitCommandEncoder, private Tracked {
public:
    explicit BlitEncoderImpl(std::shared_ptr<CommandBufferImpl> buffer) : buffer_(std::move(buffer)) {}

    void copyFromBuffer(const std::shared_ptr<Buffer>& source, uint64_t sourceOffset,
                        const std::shared_ptr<Buffer>& destination, uint64_t destinationOffset,
                        uint64_t size) override {
        if (ended_) {
            diagnose("copyFromBuffer after endEncoding is ignored");
            return;
        }
        buffer_->append(std::make_unique<BlitCopy>(std::static_pointer_cast<BufferImpl>(source), sourceOffset,
                                                   std::static_pointer_cast<BufferImpl>(destination),
                                                   destinationOffset, size),
                        "copyFromBuffer");
    }

    void endEncoding() override {
        // Acts once only: a repeated call could otherwise close an encoder opened on the same
        // command buffer since.
        if (!ended_) buffer_->endEncoder();
        ended_ = true;
    }

private:
    std::shared_ptr<CommandBufferImpl> buffer_;
    bool ended_ = false;
};

bool finalStatus(CommandBufferStatus status) {
    return status == CommandBufferStatus::Completed || status == CommandBufferStatus::Error;
}

}  // namespace

QueueCore::~QueueCore() { device->cl().clReleaseCommandQueue(queue); }

// Only the front buffer is considered. If A is enqueued and B committed behind it, B waits until A
// is committed too.
void QueueCore::run() {
    Runtime& rt = runtime();
    for (;;) {
        std::shared_ptr<CommandBufferImpl> next;
        uint64_t epoch = 0;
        {
            std::unique_lock<std::mutex> lock(rt.gate);
            for (;;) {
                // Shutdown still runs committed buffers, even under a hold. With A enqueued and B
                // committed, A is dropped, B runs, and the next pass returns.
                if (stopping) {
                    // Buffers enqueued but never committed cannot run once the queue is gone.
                    while (!order.empty() && order.front()->status() != CommandBufferStatus::Committed)
                        order.pop_front();
                    if (order.empty()) return;
                }
                const bool held = hold.active(rt.epoch) || device->hold.active(rt.epoch);
                if (!order.empty() && order.front()->status() == CommandBufferStatus::Committed &&
                    (stopping || !held))
                    break;
                rt.changed.wait(lock);
            }
            next = std::move(order.front());
            order.pop_front();
            next->setScheduled();
            epoch = rt.epoch;
        }
        // Runs without the gate, which finish locks again and which completed handlers may need.
        execute(*next, epoch);
    }
}

void QueueCore::execute(CommandBufferImpl& buffer, uint64_t epoch) {
    if (buffer.injectedFailure()) {
        buffer.finish(CommandBufferStatus::Error, *buffer.injectedFailure());
        return;
    }
    std::vector<BufferImpl*> hostVisible;
    // The raw pointers stay valid because the commands own the buffers until finish clears them.
    for (const auto& command : buffer.commands()) command->collectBuffers(hostVisible);
    // Sorting puts equal pointers side by side so that unique can drop them: A, B, A becomes A, B,
    // and each buffer is handed over and returned once.
    std::sort(hostVisible.begin(), hostVisible.end());
    hostVisible.erase(std::unique(hostVisible.begin(), hostVisible.end()), hostVisible.end());

    std::string error;
    size_t begun = 0;
    for (; begun < hostVisible.size(); ++begun) {
        if (!hostVisible[begun]->beginDeviceUse()) {
            error = "a host-visible buffer could not be handed to the device";
            break;
        }
    }
    if (error.empty()) {
        ExecutionContext context{*device, queue, epoch};
        for (const auto& command : buffer.commands())
            if (!command->execute(context, error)) break;
        // Needed after a failed command too, as earlier ones may still be running on buffers about
        // to go back to the host. The first error is the one kept.
        const cl_int finished = device->cl().clFinish(queue);
        if (error.empty() && finished != CL_SUCCESS)
            error = "the device work failed: OpenCL error " + std::to_string(finished);
    }
    // Only the first `begun` buffers were handed over; the one that failed is not returned.
    for (size_t i = 0; i < begun; ++i) hostVisible[i]->endDeviceUse();
    buffer.finish(error.empty() ? CommandBufferStatus::Completed : CommandBufferStatus::Error, error);
}

QueueImpl::QueueImpl(std::shared_ptr<QueueCore> core) : core_(std::move(core)) {
    Runtime& rt = runtime();
    rt.workerThreads.fetch_add(1);
    // The thread captures the core and not the queue object, so a detached worker can outlive the
    // queue.
    thread_ = std::thread([core = core_] {
        core->run();
        runtime().workerThreads.fetch_sub(1);
    });
    std::lock_guard<std::mutex> guard(rt.gate);
    core_->worker = thread_.get_id();
}

QueueImpl::~QueueImpl() {
    Runtime& rt = runtime();
    {
        std::lock_guard<std::mutex> guard(rt.gate);
        core_->stopping = true;
        rt.changed.notify_all();
    }
    // Dropped by a completed handler on the worker itself: it ends on its own.
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();
    } else {
        // Blocks until the worker has run what was already committed.
        thread_.join();
    }
}

std::shared_ptr<CommandBuffer> QueueImpl::commandBuffer() {
    return std::make_shared<CommandBufferImpl>(core_, weak_from_this());
}

std::string CommandBufferImpl::errorDescription() const {
    std::lock_guard<std::mutex> guard(runtime().gate);
    return error_;
}

void CommandBufferImpl::enqueue() {
    Runtime& rt = runtime();
    std::lock_guard<std::mutex> guard(rt.gate);
    // A second enqueue is ignored, which keeps a buffer from appearing twice in the order.
    if (status_.load() != CommandBufferStatus::NotEnqueued || core_->stopping) return;
    status_.store(CommandBufferStatus::Enqueued);
    core_->order.push_back(shared_from_this());
}

void CommandBufferImpl::commit() {
    Runtime& rt = runtime();
    {
        std::lock_guard<std::mutex> guard(rt.gate);
        const CommandBufferStatus status = status_.load();
        if (status != CommandBufferStatus::NotEnqueued && status != CommandBufferStatus::Enqueued) {
            diagnose("a command buffer was committed twice");
            return;
        }
        if (encoderOpen_) diagnose("a command buffer was committed with an encoder still open");
        rt.committed.fetch_add(1);
        if (!core_->stopping) {
            std::string description;
            if (core_->device->takeCommitFailure(description)) injectedFailure_ = description;
            // A buffer enqueued earlier keeps its reserved place.
            if (status == CommandBufferStatus::NotEnqueued) core_->order.push_back(shared_from_this());
            status_.store(CommandBufferStatus::Committed);
            rt.changed.notify_all();
            return;
        }
    }
    // Called outside the gate, which finish locks itself. Handlers then run on the committing
    // thread.
    finish(CommandBufferStatus::Error, "the command queue was released");
}

void CommandBufferImpl::waitUntilCompleted() {
    Runtime& rt = runtime();
    std::unique_lock<std::mutex> lock(rt.gate);
    const CommandBufferStatus status = status_.load();
    if (status == CommandBufferStatus::NotEnqueued || status == CommandBufferStatus::Enqueued) {
        lock.unlock();
        diagnose("waitUntilCompleted on a command buffer that was never committed");
        return;
    }
    // A completed handler waiting on its own buffer must not wait for itself.
    const bool onWorker = std::this_thread::get_id() == core_->worker;
    // Other threads wait until the handlers have returned and the commands are released; the
    // worker needs only the final status, already set when handlers start.
    rt.changed.wait(lock, [&] { return onWorker ? finalStatus(status_.load()) : handlersDone_; });
}

void CommandBufferImpl::addCompletedHandler(CompletedHandler handler) {
    if (status_.load() != CommandBufferStatus::NotEnqueued && status_.load() != CommandBufferStatus::Enqueued) {
        diagnose("a completed handler added after commit is ignored");
        return;
    }
    handlers_.push_back(std::move(handler));
}

std::shared_ptr<BlitCommandEncoder> CommandBufferImpl::blitCommandEncoder() {
    if (!beginEncoder("blitCommandEncoder")) return nullptr;
    return std::make_shared<BlitEncoderImpl>(shared_from_this());
}

void CommandBufferImpl::encodeSignalEvent(const std::shared_ptr<Event>& event, uint64_t value) {
    append(std::make_unique<EventCommand>(std::static_pointer_cast<EventImpl>(event), value, true),
           "encodeSignalEvent");
}

void CommandBufferImpl::encodeWaitForEvent(const std::shared_ptr<Event>& event, uint64_t value) {
    append(std::make_unique<EventCommand>(std::static_pointer_cast<EventImpl>(event), value, false),
           "encodeWaitForEvent");
}

void CommandBufferImpl::append(std::unique_ptr<Command> command, const char* what) {
    const CommandBufferStatus status = status_.load();
    // The worker reads the command list without a lock, so it must not change after commit.
    if (status != CommandBufferStatus::NotEnqueued && status != CommandBufferStatus::Enqueued) {
        diagnose(std::string(what) + " on a committed command buffer is ignored");
        return;
    }
    commands_.push_back(std::move(command));
}

bool CommandBufferImpl::beginEncoder(const char* what) {
    const CommandBufferStatus status = status_.load();
    if (status != CommandBufferStatus::NotEnqueued && status != CommandBufferStatus::Enqueued) {
        diagnose(std::string(what) + " on a committed command buffer is refused");
        return false;
    }
    if (encoderOpen_) {
        diagnose(std::string(what) + " while another encoder is open is refused");
        return false;
    }
    encoderOpen_ = true;
    return true;
}

void CommandBufferImpl::finish(CommandBufferStatus status, const std::string& error) {
    Runtime& rt = runtime();
    {
        // The text and status change together under the gate, so a reader that sees Error also
        // finds its reason.
        std::lock_guard<std::mutex> guard(rt.gate);
        error_ = error;
        status_.store(status);
    }
    (status == CommandBufferStatus::Completed ? rt.completed : rt.failed).fetch_add(1);
    // Handlers run unlocked because they may call errorDescription or waitUntilCompleted, which
    // lock the gate.
    for (CompletedHandler& handler : handlers_) handler(*this);
    handlers_.clear();
    // What the commands used stays alive until here.
    commands_.clear();
    std::lock_guard<std::mutex> guard(rt.gate);
    handlersDone_ = true;
    rt.changed.notify_all();
}

}  // namespace platform::metal::detail

namespace platform::metal {

std::shared_ptr<CommandQueue> retainCommandQueue(CommandQueue& queue) {
    return static_cast<detail::QueueImpl&>(queue).shared_from_this();
}

}  // namespace platform::metal
