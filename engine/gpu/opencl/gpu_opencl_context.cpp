// The per-thread side of the OpenCL back end: contexts, streams, events, synchronisation,
// memory, copies and the loading of the kernel modules' programs.
#include "engine/runtime/fatal_error.h"
#include "engine/gpu/gpu_log_p.h"
#include "engine/gpu/gpu_memory_stats.h"
#include "engine/gpu/opencl/gpu_opencl_api.h"

#include <algorithm>
#include <cstring>

namespace brelka {
namespace {

// Length of the build log excerpt that travels in the raised error; the error log gets the whole
// text. A log of 300 characters gives a detail of its first 50, a shorter one is carried whole.
constexpr size_t kBuildLogDetail = 50;
constexpr size_t kVariantLength = 127;

// Programs name their language version and nothing that relaxes float accuracy: every
// kernel is checked against the CPU road.
constexpr const char* kBuildOptions = "-cl-std=CL1.2";

// Registered in createEvent. The ticket is an integer carried in the pointer argument, not an
// address, so it is converted back and never dereferenced. The status is CL_COMPLETE, or a
// negative error code if the command failed.
void CL_CALLBACK eventCompleted(cl_event /*event*/, cl_int status, void* ticket) {
    // Runs on a thread of the OpenCL implementation and touches no context.
    fireCompletionNotice(reinterpret_cast<uint64_t>(ticket), status);
}

// Gives the one-letter error detail for a queue: base 'B' with index 2 gives 'D'. The callers use
// different bases, so a letter has to be read together with the operation: 'A' is the default
// queue in releaseContext but stream 0 in finishQueues.
char queueLetter(int base, int index) { return static_cast<char>(base + index); }

}  // namespace

// Builds the thread's record for both createContext and adoptContext. A non-null hostQueue means
// adopting: the context then stays the host's and no modules are loaded. Otherwise the context is
// owned from entry on, and a failure releases it, directly while there is no record yet and
// through destroyContext afterwards.
void GPUOpenCLApi::initContext(cl_context context, cl_device_id deviceId, uint8_t device,
                               uint8_t slotIndex, bool profiling, cl_command_queue hostQueue) {
    const bool adopting = hostQueue != nullptr;
    // Without the out-of-order flag a queue runs its commands in order. The idle flags depend on
    // this: when a blocking copy returns, the work queued before it is done too. The value is kept
    // in the record so that acquireStream creates its queues with the same properties.
    const cl_command_queue_properties properties = profiling ? CL_QUEUE_PROFILING_ENABLE : 0;
    cl_int error = CL_SUCCESS;
    cl_command_queue queue = cl_.clCreateCommandQueue(context, deviceId, properties, &error);
    if (!queue || error != CL_SUCCESS) {
        // The context is this back end's until the record owns it.
        if (!adopting) cl_.clReleaseContext(context);
        // The fallback code keeps CL_SUCCESS from being raised as a native error when the queue is
        // null but no error was set.
        raise(device, GPUErrorKind::NativeError, error != CL_SUCCESS ? error : CL_INVALID_VALUE,
              "", "initContext");
    }

    auto record = std::make_unique<ThreadData>();
    record->context = context;
    record->deviceId = deviceId;
    record->properties = properties;
    // The two flags are idle and external: a new queue holds no work and is this back end's to
    // release.
    record->defaultQueue = Queue{queue, true, false};
    record->slotIndex = slotIndex;
    record->device = device;
    record->adopted = adopting ? 1 : 0;
    record->profiling = profiling ? 1 : 0;
    if (adopting) {
        // The host's queue becomes stream 0, already acquired and current, so copies and events go
        // to it until another stream is selected. Being external, it is not released by
        // destroyContext.
        record->streams[0] = Queue{hostQueue, false, true};
        record->created = record->acquired = 1;
        record->current = 0;
    } else {
        record->modules = registeredOpenCLKernelModules();
        // One place for each module, null until its program is ready, so destroyContext can run at
        // any point of the loading loop.
        record->programs.assign(record->modules.size(), nullptr);
    }
    // The record is moved away here, so the code below must use data. It has to be registered
    // before the modules load, because destroyContext finds it through current.
    ThreadData& data = static_cast<ThreadData&>(addContext(std::move(record)));
    if (adopting) return;

    for (size_t i = 0; i < data.modules.size(); ++i) {
        const LoadFailure failure = loadProgramForModule(data.modules[i], data);
        if (failure.code == CL_SUCCESS && failure.kind == GPUErrorKind::Success) continue;
        // Tells destroyContext how far loading came, so it must be set first. If module 2 of 5
        // fails, the kernels of modules 0 and 1 are released, and because 2 differs from 5 no
        // clean-up error is reported on top of the load failure raised below.
        data.loadedModules = i;
        // This frees the record behind data. The raises below use just the local failure and the
        // device argument.
        destroyContext();
        if (failure.code != CL_SUCCESS) {
            raise(device, GPUErrorKind::NativeError, failure.code, failure.detail.c_str(),
                  "initContext");
        }
        if (failure.kind != GPUErrorKind::NativeError) {
            raise(device, failure.kind, 0, failure.detail.c_str(), "initContext");
        }
        raise(device, GPUErrorKind::NoSourceToLoad, 0, "No binary can be loaded for the device",
              "initContext");
    }
    data.loadedModules = data.modules.size();
}

// Picks, builds and stores the program of one module. A failure is returned instead of raised, so
// that initContext can tear the context down first. An OpenCL error is in the code; when one of
// the module's own functions is absent or refuses, the code stays CL_SUCCESS and the kind tells
// the cause. The module must be an element of context.modules, as its index is taken from its
// address.
GPUOpenCLApi::LoadFailure GPUOpenCLApi::loadProgramForModule(const OpenCLKernelModule& module,
                                                             ThreadData& context) {
    const DeviceInfo& device = devices_[context.device];
    std::string variant = openCLProgramVariant(device.addressBits, device.wavefrontWidth);
    if (variant.size() > kVariantLength) variant.resize(kVariantLength);

    int32_t tag = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
    // The tag set here is handed on to createKernels, so that the module knows there which program
    // it gave out.
    if (!module.getBinary || !module.getBinary(variant.c_str(), tag, data, length) || !data) {
        return {CL_SUCCESS, GPUErrorKind::GetModuleFailed, "getBinary"};
    }

    // The program text is built from memory; nothing is written to disk.
    const char* source = reinterpret_cast<const char*>(data);
    cl_int error = CL_SUCCESS;
    // The length is passed along, so the text needs no terminating zero.
    cl_program program = cl_.clCreateProgramWithSource(context.context, 1, &source, &length, &error);
    if (!program || error != CL_SUCCESS) {
        return {error != CL_SUCCESS ? error : CL_INVALID_PROGRAM, GPUErrorKind::NativeError, ""};
    }
    // With no callback given, the call returns when the build is over, so its result and log can
    // be read at once.
    error = cl_.clBuildProgram(program, 1, &context.deviceId, kBuildOptions, nullptr, nullptr);
    if (error != CL_SUCCESS) {
        std::string detail;
        // The first query asks for the size, the second fetches the text. The size counts the
        // terminating zero, so 1 means an empty log, which is skipped. If a query fails, the build
        // error is still returned, with an empty detail.
        size_t size = 0;
        if (cl_.clGetProgramBuildInfo(program, context.deviceId, CL_PROGRAM_BUILD_LOG, 0, nullptr,
                                      &size) == CL_SUCCESS &&
            size > 1) {
            std::string log(size, '\0');
            if (cl_.clGetProgramBuildInfo(program, context.deviceId, CL_PROGRAM_BUILD_LOG, size,
                                          log.data(), nullptr) == CL_SUCCESS) {
                // The terminating zero was written into the string as an ordinary character;
                // without this cut it would end up in the log message.
                log.resize(strnlen(log.c_str(), size));
                // The whole log goes to the error log, so that the compiler's message is seen.
                gpuLog("OpenCL program build failed for " + variant + ":\n" + log,
                       "loadProgramForModule", __LINE__);
                detail = log.substr(0, kBuildLogDetail);
            }
        }
        cl_.clReleaseProgram(program);
        return {error, GPUErrorKind::NativeError, detail};
    }
    if (!module.createKernels ||
        !module.createKernels(context.device, context.slotIndex, tag, context.deviceId, program)) {
        // The program is not in context.programs yet, so destroyContext would not find it and it
        // has to be released here.
        cl_.clReleaseProgram(program);
        return {CL_SUCCESS, GPUErrorKind::InitModuleFailed, "createKernels"};
    }
    // The pointer distance to the start of the list is the index: the third module gives 2. The
    // programs list runs parallel to the modules. Storing comes last, so the place of a failed
    // module stays null.
    const auto index = static_cast<size_t>(&module - context.modules.data());
    context.programs[index] = program;
    return {};
}

void GPUOpenCLApi::createContext(uint8_t device, uint8_t slotIndex,
                                 const std::string& /*temporaryFolder*/, bool profiling) {
    requireNoContext("createContext");
    requireDevice(device, "createContext");
    const DeviceInfo& info = devices_[device];
    // A list of name and value pairs closed by a zero. It names the platform the device belongs
    // to, found through the device's index into platforms_.
    const cl_context_properties properties[] = {
        CL_CONTEXT_PLATFORM,
        reinterpret_cast<cl_context_properties>(platforms_[static_cast<size_t>(info.platform)].id),
        0};
    cl_int error = CL_SUCCESS;
    cl_context context = cl_.clCreateContext(properties, 1, &info.id, nullptr, nullptr, &error);
    if (!context || error != CL_SUCCESS) {
        raise(device, GPUErrorKind::NativeError, error != CL_SUCCESS ? error : CL_INVALID_CONTEXT,
              "C", "createContext");
    }
    // initContext owns the context from here: on failure it has released it.
    initContext(context, info.id, device, slotIndex, profiling, nullptr);
}

// Takes the device and the context from the host's queue instead of creating them; the details "1"
// and "2" tell which query failed. The query adds no reference to the context, so it must not be
// released here, which the record's adopted flag ensures in destroyContext. The default queue made
// beside the host's has profiling off.
void GPUOpenCLApi::adoptContext(GPUStream hostQueue, uint8_t device, uint8_t slotIndex,
                                const std::string& /*temporaryFolder*/) {
    requireNoContext("adoptContext");
    requireDevice(device, "adoptContext");
    const auto queue = static_cast<cl_command_queue>(hostQueue);
    cl_device_id deviceId = nullptr;
    cl_int error = cl_.clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof deviceId, &deviceId,
                                             nullptr);
    if (error != CL_SUCCESS) raise(device, GPUErrorKind::NativeError, error, "1", "adoptContext");
    cl_context context = nullptr;
    error = cl_.clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof context, &context, nullptr);
    if (error != CL_SUCCESS) raise(device, GPUErrorKind::NativeError, error, "2", "adoptContext");
    initContext(context, deviceId, device, slotIndex, false, queue);
}

// Takes up a context that releaseContext has detached; the handle is the one set there, the
// context's default queue.
void GPUOpenCLApi::attachContext(GPUContextHandle handle) {
    requireNoContext("attachContext");
    if (claimDetachedContext(handle)) return;
    reportFatal(kTitleAssertion, "No detached OpenCL context with this handle", "attachContext",
                __LINE__, 0x6A0C7302, 0);
    raise(kNoGPUDevice, GPUErrorKind::NoDeviceFound, 0, "Unknown context", "attachContext");
}

// Goes on through all the releases even if one fails; the first error is remembered and reported
// at the end rather than raised. It also cleans up a half-loaded context for initContext. Stream
// handles given out earlier are invalid afterwards, except the host's own queue.
void GPUOpenCLApi::destroyContext() {
    ThreadData& data = current("destroyContext");
    cl_int first = CL_SUCCESS;
    const auto keep = [&](cl_int error) {
        if (first == CL_SUCCESS) first = error;
    };
    if (data.defaultQueue.queue) keep(cl_.clReleaseCommandQueue(data.defaultQueue.queue));
    // Runs to created, not to acquired, because released streams stay in the array as spares and
    // their queues must be freed as well.
    for (int i = 0; i < data.created; ++i) {
        if (!data.streams[i].external) keep(cl_.clReleaseCommandQueue(data.streams[i].queue));
    }
    for (size_t i = 0; i < data.loadedModules; ++i) {
        if (data.modules[i].releaseKernels) data.modules[i].releaseKernels(data.slotIndex);
    }
    for (cl_program program : data.programs) {
        if (program) keep(cl_.clReleaseProgram(program));
    }
    if (!data.adopted && data.context) keep(cl_.clReleaseContext(data.context));
    // Both values are read before takeContext, since the record no longer exists when the report
    // is made.
    const uint8_t device = data.device;
    const bool complete = data.loadedModules == data.modules.size();
    takeContext(data);  // frees the record
    if (first != CL_SUCCESS && complete) {
        report(device, GPUErrorKind::NativeError, first, "", "destroyContext");
    }
}

// Finishes the default queue and the acquired streams, then detaches the context and leaves its
// handle for attachContext. A failed finish does not stop the release; the first one is reported
// with the letter of its queue: 'A' for the default queue, 'B' for stream 0, 'C' for stream 1.
void GPUOpenCLApi::releaseContext(GPUContextHandle& handle) {
    ThreadData& data = current("releaseContext");
    bool reported = false;
    const auto finish = [&](Queue& queue, char letter) {
        const cl_int error = finishQueue(queue);
        if (error == CL_SUCCESS || reported) return;
        reported = true;
        const char detail[2] = {letter, '\0'};
        report(data.device, GPUErrorKind::NativeError, error, detail, "releaseContext");
    };
    finish(data.defaultQueue, 'A');
    for (int i = 0; i < data.acquired; ++i) finish(data.streams[i], queueLetter('B', i));
    // Whoever attaches the context next starts on the default queue; the streams stay acquired.
    data.current = -1;
    handle = data.defaultQueue.queue;
    detachContext(data);
}

// Used by releaseStream and releaseContext, which have to carry on after an error: it returns the
// code, where finishQueues raises it. An idle queue and the host's queue are passed over. After a
// failure the queue still counts as busy.
cl_int GPUOpenCLApi::finishQueue(Queue& queue) {
    if (queue.idle || queue.external) return CL_SUCCESS;
    const cl_int error = cl_.clFinish(queue.queue);
    if (error == CL_SUCCESS) queue.idle = true;
    return error;
}

// --- streams ---

GPUStream GPUOpenCLApi::acquireStream() {
    // The streams array has two parts: places below acquired are in use, those from acquired up to
    // created are spares left by releaseStream. A spare is handed out first, so with acquired 1
    // and created 3 no OpenCL call is made. The current stream does not change.
    ThreadData& data = current("acquireStream");
    if (data.acquired < data.created) return data.streams[data.acquired++].queue;
    if (data.created >= kMaxStreams) {
        raise(data.device, GPUErrorKind::TooManyStreams, 0, "", "acquireStream");
    }
    cl_int error = CL_SUCCESS;
    cl_command_queue queue =
        cl_.clCreateCommandQueue(data.context, data.deviceId, data.properties, &error);
    if (!queue || error != CL_SUCCESS) {
        raise(data.device, GPUErrorKind::NativeError,
              error != CL_SUCCESS ? error : CL_INVALID_COMMAND_QUEUE, "", "acquireStream");
    }
    data.streams[data.created++] = Queue{queue, true, false};
    return data.streams[data.acquired++].queue;
}

// Turns an acquired stream into a spare; its queue lives on until destroyContext. If the released
// stream was the current one, the default queue becomes current.
void GPUOpenCLApi::releaseStream(GPUStream stream) {
    ThreadData& data = current("releaseStream");
    const auto end = data.streams.begin() + data.acquired;
    const auto found = std::find_if(data.streams.begin(), end,
                                    [&](const Queue& q) { return q.queue == stream; });
    if (found == end) {
        reportFatal(kTitleAssertion, "Release of a stream that is not acquired", "releaseStream",
                    __LINE__, 0x6A0C7303, 0);
        raise(data.device, GPUErrorKind::NoDeviceFound, 0, "Not acquired", "releaseStream");
    }
    // The current stream is kept as an index, and the rotation below shifts indices, so its queue
    // is remembered and looked up again afterwards. With streams P, Q, R and R current, releasing
    // P gives the order Q, R, P, and the index goes from 2 to 1.
    const cl_command_queue currentQueue =
        data.current >= 0 ? data.streams[static_cast<size_t>(data.current)].queue : nullptr;
    // The released stream goes just behind the acquired ones, keeping their order.
    std::rotate(found, found + 1, end);
    --data.acquired;
    Queue& released = data.streams[static_cast<size_t>(data.acquired)];
    // A spare should carry no old work to its next user. A failure is reported, not raised,
    // because the stream has already left the acquired part and the current index still has to be
    // put right.
    const cl_int error = finishQueue(released);
    if (error != CL_SUCCESS) report(data.device, GPUErrorKind::NativeError, error, "F", "releaseStream");
    if (currentQueue == stream || !currentQueue) {
        data.current = -1;
    } else {
        for (int i = 0; i < data.acquired; ++i) {
            if (data.streams[i].queue == currentQueue) data.current = i;
        }
    }
}

// Null stands for the default queue and can be given back to setCurrentStream to restore the same
// choice.
GPUStream GPUOpenCLApi::getCurrentStream() {
    ThreadData& data = current("getCurrentStream");
    return data.current < 0 ? nullptr : data.streams[static_cast<size_t>(data.current)].queue;
}

void GPUOpenCLApi::setCurrentStream(GPUStream stream) {
    ThreadData& data = current("setCurrentStream");
    if (!stream) {
        data.current = -1;
        return;
    }
    // Searches the acquired part alone, so a released stream is refused although its queue still
    // exists.
    for (int i = 0; i < data.acquired; ++i) {
        if (data.streams[i].queue == stream) {
            data.current = i;
            return;
        }
    }
    reportFatal(kTitleAssertion, "A stream that is not acquired made current", "setCurrentStream",
                __LINE__, 0x6A0C7304, 0);
    raise(data.device, GPUErrorKind::NoDeviceFound, 0, "Not acquired", "setCurrentStream");
}

void GPUOpenCLApi::flushCurrentStream() {
    ThreadData& data = current("flushCurrentStream");
    // A flush hands the queued commands to the device but does not wait for them, so the idle flag
    // stays as it is.
    const cl_int error = cl_.clFlush(data.currentQueue().queue);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "", "flushCurrentStream");
}

void GPUOpenCLApi::flushStream(GPUStream stream) {
    ThreadData& data = current("flushStream");
    // Null selects the default queue. The handle is not looked up among the acquired streams as it
    // is in setCurrentStream.
    const auto queue = stream ? static_cast<cl_command_queue>(stream) : data.defaultQueue.queue;
    const cl_int error = cl_.clFlush(queue);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "", "flushStream");
}

// --- events ---

bool GPUOpenCLApi::markerWithWaitList(const ThreadData& data) const {
    // 102 stands for OpenCL 1.2, which brought in clEnqueueMarkerWithWaitList. The device and its
    // platform must both reach it, as a 1.2 platform can hold an older device; otherwise the
    // callers use the older marker and wait calls.
    const DeviceInfo& device = devices_[data.device];
    return device.version >= 102 &&
           platforms_[static_cast<size_t>(device.platform)].version >= 102;
}

// Puts a marker into the current queue; its event completes once the commands queued before it are
// done. The caller owns the event and ends it with destroyEvent, waitAndDestroy or
// waitOnCPUAndDestroy. The notice may be null; if given, eventCompleted fires it.
GPUEvent GPUOpenCLApi::createEvent(GPUCompletionNotice* notice) {
    ThreadData& data = current("createEvent");
    Queue& queue = data.currentQueue();
    cl_event event = nullptr;
    cl_int error = markerWithWaitList(data)
                       ? cl_.clEnqueueMarkerWithWaitList(queue.queue, 0, nullptr, &event)
                       : cl_.clEnqueueMarker(queue.queue, &event);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "E", "createEvent");
    // The marker is work as well, so even a queue that was idle has to be finished again.
    queue.idle = false;
    if (notice) {
        // The notice is armed before the callback is registered, because OpenCL may call back at
        // once, and on another thread, if the marker is already done.
        const uint64_t ticket = armCompletionNotice(*notice);
        error = cl_.clSetEventCallback(event, CL_COMPLETE, eventCompleted,
                                       reinterpret_cast<void*>(ticket));
        if (error != CL_SUCCESS) {
            // No callback will come: withdraw the notice before the error leaves.
            abandonCompletionNotice(*notice);
            cl_.clReleaseEvent(event);
            raise(data.device, GPUErrorKind::NativeError, error, "C", "createEvent");
        }
    }
    return event;
}

// A null event is ignored before a context is even asked for. The handle is cleared whether or not
// the release succeeds, so it cannot be released twice.
void GPUOpenCLApi::destroyEvent(GPUEvent& event) {
    if (!event) return;
    ThreadData& data = current("destroyEvent");
    const cl_int error = cl_.clReleaseEvent(static_cast<cl_event>(event));
    event = nullptr;
    if (error != CL_SUCCESS) report(data.device, GPUErrorKind::NativeError, error, "R", "destroyEvent");
}

// Makes the current queue wait for the event without blocking the calling thread; in an in-order
// queue, commands queued later start after the event. If the wait cannot be queued, the caller
// still has the event. Once it is queued, the handle is cleared even if the release then fails.
void GPUOpenCLApi::waitAndDestroy(GPUEvent& event) {
    if (!event) return;
    ThreadData& data = current("waitAndDestroy");
    Queue& queue = data.currentQueue();
    auto native = static_cast<cl_event>(event);
    cl_int error = CL_SUCCESS;
    if (markerWithWaitList(data)) {
        cl_event marker = nullptr;
        error = cl_.clEnqueueMarkerWithWaitList(queue.queue, 1, &native, &marker);
        // Nobody needs the marker's own event; giving up its handle does not take the queued wait
        // back.
        if (error == CL_SUCCESS) cl_.clReleaseEvent(marker);
    } else {
        error = cl_.clEnqueueWaitForEvents(queue.queue, 1, &native);
    }
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "W", "waitAndDestroy");
    queue.idle = false;
    error = cl_.clReleaseEvent(native);
    event = nullptr;
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "R", "waitAndDestroy");
}

void GPUOpenCLApi::waitOnCPUAndDestroy(GPUEvent& event) {
    if (!event) return;
    ThreadData& data = current("waitOnCPUAndDestroy");
    // Waits by finishing the context's busy queues, not the event alone, so unrelated work is
    // waited for too. The idle flags must therefore be right, and the host's queue is treated as
    // in finishQueues.
    ensureSynchronized();
    const cl_int error = cl_.clReleaseEvent(static_cast<cl_event>(event));
    event = nullptr;
    if (error != CL_SUCCESS) {
        raise(data.device, GPUErrorKind::NativeError, error, "R", "waitOnCPUAndDestroy");
    }
}

// Microseconds from the end of the first event's command to the end of the second's. OpenCL counts
// in nanoseconds: ends at 5000 and 12500 give 7.5. Both commands must be complete and their queues
// created with profiling on, or the query fails and is raised.
double GPUOpenCLApi::timeBetweenEvents(GPUEvent first, GPUEvent second) {
    ThreadData& data = current("timeBetweenEvents");
    cl_ulong start = 0;
    cl_ulong end = 0;
    cl_int error = cl_.clGetEventProfilingInfo(static_cast<cl_event>(first),
                                               CL_PROFILING_COMMAND_END, sizeof start, &start,
                                               nullptr);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "PIS", "timeBetweenEvents");
    error = cl_.clGetEventProfilingInfo(static_cast<cl_event>(second), CL_PROFILING_COMMAND_END,
                                        sizeof end, &end, nullptr);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "PIF", "timeBetweenEvents");
    // Converted before subtracting, so a second event that ended first gives a negative time;
    // unsigned subtraction would wrap to a huge one.
    return (static_cast<double>(end) - static_cast<double>(start)) / 1000.0;
}

// Reads the start of the command, where timeBetweenEvents reads ends. The value is in microseconds
// on the device's own counter, so it is good for differences, not as a time of day.
double GPUOpenCLApi::getEventTimestamp(GPUEvent event) {
    ThreadData& data = current("getEventTimestamp");
    cl_ulong start = 0;
    const cl_int error = cl_.clGetEventProfilingInfo(
        static_cast<cl_event>(event), CL_PROFILING_COMMAND_START, sizeof start, &start, nullptr);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "PIS", "getEventTimestamp");
    return static_cast<double>(start) / 1000.0;
}

// Asks without waiting. A null event counts as complete, and the event stays the caller's whatever
// the answer.
bool GPUOpenCLApi::getEventStatus(GPUEvent& event) {
    if (!event) return true;
    ThreadData& data = current("getEventStatus");
    cl_int status = CL_COMPLETE;
    const cl_int error = cl_.clGetEventInfo(static_cast<cl_event>(event),
                                            CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status,
                                            &status, nullptr);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "EI", "getEventStatus");
    return status == CL_COMPLETE;
}

// --- synchronisation ---

void GPUOpenCLApi::finishQueues(ThreadData& data, bool onlyBusy, const char* operation) {
    // Finishes the default queue, then the acquired streams, and raises at the first failure; the
    // queues after it keep their flags. Spare streams are left out. The default queue's index -1
    // gives the detail '@' (65 - 1 = 64), stream 0 gives 'A'.
    const auto finish = [&](Queue& queue, int index) {
        if (onlyBusy && queue.idle) return;
        // The host's queue gets its flag set without a clFinish.
        if (queue.external) {
            queue.idle = true;
            return;
        }
        const cl_int error = cl_.clFinish(queue.queue);
        if (error != CL_SUCCESS) {
            const char detail[2] = {queueLetter(65, index), '\0'};
            raise(data.device, GPUErrorKind::NativeError, error, detail, operation);
        }
        queue.idle = true;
    };
    finish(data.defaultQueue, -1);
    for (int i = 0; i < data.acquired; ++i) finish(data.streams[i], i);
}

// Finishes queues marked idle as well, which covers commands put into a native queue without
// markCurrentStreamBusy.
void GPUOpenCLApi::synchronize() { finishQueues(current("synchronize"), false, "synchronize"); }

// Skips queues marked idle, so it costs little when nothing is pending, but it is only as good as
// the flags.
void GPUOpenCLApi::ensureSynchronized() {
    finishQueues(current("ensureSynchronized"), true, "ensureSynchronized");
}

// Makes no OpenCL call: the caller must already know that the work is done. Called too early, it
// would make ensureSynchronized pass over queues that are still running.
void GPUOpenCLApi::markSynchronized() {
    ThreadData& data = current("markSynchronized");
    data.defaultQueue.idle = true;
    for (int i = 0; i < data.acquired; ++i) data.streams[i].idle = true;
}

// --- memory ---

GPUBufferHandle GPUOpenCLApi::mallocGPU(uint64_t bytes) {
    ThreadData& data = current("mallocGPU");
    // Every allocation is a whole number of 16-byte words (at least one): the buffer
    // kernels work on 16-byte words.
    const uint64_t rounded = std::max<uint64_t>((bytes + 15) & ~uint64_t{15}, 16);
    cl_int error = CL_SUCCESS;
    cl_mem buffer = cl_.clCreateBuffer(data.context, CL_MEM_READ_WRITE,
                                       static_cast<size_t>(rounded), nullptr, &error);
    if (!buffer || error != CL_SUCCESS) {
        raise(data.device, GPUErrorKind::NativeError,
              error != CL_SUCCESS ? error : CL_MEM_OBJECT_ALLOCATION_FAILURE, "", "mallocGPU");
    }
    // The statistics get the rounded size, not the requested one: 17 bytes are entered as 32, and
    // 0 bytes as 16.
    UpdateMallocGPUStats(data.slotIndex, data.getHandle(), buffer, static_cast<int64_t>(rounded));
    return buffer;
}

void GPUOpenCLApi::freeGPU(GPUBufferHandle buffer) {
    if (!buffer) return;
    ThreadData& data = current("freeGPU");
    const cl_int error = cl_.clReleaseMemObject(static_cast<cl_mem>(buffer));
    if (error != CL_SUCCESS) report(data.device, GPUErrorKind::NativeError, error, "", "freeGPU");
    // The -1 in place of a size marks a release. It is entered even when OpenCL has returned an
    // error for the buffer.
    UpdateMallocGPUStats(data.slotIndex, data.getHandle(), buffer, -1);
}

// This back end pins no host memory.
bool GPUOpenCLApi::pinMemory(void* /*address*/, uint64_t /*bytes*/) { return false; }
// Nothing to undo, since pinMemory refuses every request.
void GPUOpenCLApi::unpinMemory(void* /*address*/) {}

// --- copies (on the current queue; on the default queue they block) ---

void GPUOpenCLApi::memcpyHtoD(const void* source, GPUBufferHandle buffer, uint64_t offset,
                              uint64_t bytes) {
    ThreadData& data = current("memcpyHtoD");
    // When the copy does not block, the source must stay valid and unchanged until the queue has
    // carried it out. When it blocks, the in-order queue is empty on return, which is why idle
    // takes the value of blocking below.
    const bool blocking = copyBlocks(data);
    const cl_int error = cl_.clEnqueueWriteBuffer(data.currentQueue().queue,
                                                  static_cast<cl_mem>(buffer), blocking, offset,
                                                  bytes, source, 0, nullptr, nullptr);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "3", "memcpyHtoD");
    data.currentQueue().idle = blocking;
}

void GPUOpenCLApi::memcpyDtoH(GPUBufferHandle buffer, uint64_t offset, void* destination,
                              uint64_t bytes) {
    ThreadData& data = current("memcpyDtoH");
    // When the copy does not block, the destination is not filled yet on return; it may be read
    // after the queue is finished or a later event of that queue has completed.
    const bool blocking = copyBlocks(data);
    const cl_int error = cl_.clEnqueueReadBuffer(data.currentQueue().queue,
                                                 static_cast<cl_mem>(buffer), blocking, offset,
                                                 bytes, destination, 0, nullptr, nullptr);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "3", "memcpyDtoH");
    data.currentQueue().idle = blocking;
}

void GPUOpenCLApi::memcpyHtoDRect(const void* host, uint64_t hostX, uint64_t hostY,
                                  uint64_t hostPitch, GPUBufferHandle buffer, uint64_t offset,
                                  uint64_t bufferX, uint64_t bufferY, uint64_t bufferPitch,
                                  uint64_t width, uint64_t height) {
    ThreadData& data = current("memcpyHtoDRect");
    const bool blocking = copyBlocks(data);
    // The linear offset is added to x because OpenCL computes the byte position as x + y * pitch:
    // offset 256, x 4, y 2 and pitch 64 give 260 + 128 = 388. So x and width are in bytes, y and
    // height in rows.
    const size_t bufferOrigin[3] = {offset + bufferX, bufferY, 0};
    const size_t hostOrigin[3] = {hostX, hostY, 0};
    // The rectangle is one layer deep, so the slice pitches, passed as 0 for OpenCL to work out,
    // do not affect the addresses.
    const size_t region[3] = {width, height, 1};
    const cl_int error = cl_.clEnqueueWriteBufferRect(
        data.currentQueue().queue, static_cast<cl_mem>(buffer), blocking, bufferOrigin,
        hostOrigin, region, bufferPitch, 0, hostPitch, 0, host, 0, nullptr, nullptr);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "3", "memcpyHtoDRect");
    data.currentQueue().idle = blocking;
}

void GPUOpenCLApi::memcpyDtoHRect(GPUBufferHandle buffer, uint64_t offset, uint64_t bufferX,
                                  uint64_t bufferY, uint64_t bufferPitch, void* host,
                                  uint64_t hostX, uint64_t hostY, uint64_t hostPitch,
                                  uint64_t width, uint64_t height) {
    ThreadData& data = current("memcpyDtoHRect");
    // Addresses are formed as in memcpyHtoDRect. Without blocking, the host rectangle is filled
    // some time after the return.
    const bool blocking = copyBlocks(data);
    const size_t bufferOrigin[3] = {offset + bufferX, bufferY, 0};
    const size_t hostOrigin[3] = {hostX, hostY, 0};
    const size_t region[3] = {width, height, 1};
    const cl_int error = cl_.clEnqueueReadBufferRect(
        data.currentQueue().queue, static_cast<cl_mem>(buffer), blocking, bufferOrigin,
        hostOrigin, region, bufferPitch, 0, hostPitch, 0, host, 0, nullptr, nullptr);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "3", "memcpyDtoHRect");
    data.currentQueue().idle = blocking;
}

void GPUOpenCLApi::memcpyDtoD(GPUBufferHandle source, uint64_t sourceOffset,
                              GPUBufferHandle destination, uint64_t destinationOffset,
                              uint64_t bytes) {
    ThreadData& data = current("memcpyDtoD");
    // Source and destination may be the same buffer as long as the ranges do not overlap; OpenCL
    // refuses an overlap with CL_MEM_COPY_OVERLAP, which is raised.
    const cl_int error = cl_.clEnqueueCopyBuffer(
        data.currentQueue().queue, static_cast<cl_mem>(source), static_cast<cl_mem>(destination),
        sourceOffset, destinationOffset, bytes, 0, nullptr, nullptr);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "3", "memcpyDtoD");
    // OpenCL has no blocking form of a copy between buffers, so the queue is busy afterwards even
    // if it is the default one.
    data.currentQueue().idle = false;
}

bool GPUOpenCLApi::memcpyDtoDRect(GPUBufferHandle source, uint64_t sourceOffset,
                                  uint64_t sourceX, uint64_t sourceY, uint64_t sourcePitch,
                                  GPUBufferHandle destination, uint64_t destinationOffset,
                                  uint64_t destinationX, uint64_t destinationY,
                                  uint64_t destinationPitch, uint64_t width, uint64_t height) {
    ThreadData& data = current("memcpyDtoDRect");
    const int32_t platformVersion =
        platforms_[static_cast<size_t>(devices_[data.device].platform)].version;
    // OpenCL 1.2 refuses a rectangle copy inside one buffer with two pitches.
    if (source == destination && sourcePitch != destinationPitch && platformVersion >= 102) {
        // False means that nothing was queued and the caller has to copy in another way, for
        // example row by row; a failed OpenCL call is raised instead.
        return false;
    }
    const size_t sourceOrigin[3] = {sourceOffset + sourceX, sourceY, 0};
    const size_t destinationOrigin[3] = {destinationOffset + destinationX, destinationY, 0};
    const size_t region[3] = {width, height, 1};
    const cl_int error = cl_.clEnqueueCopyBufferRect(
        data.currentQueue().queue, static_cast<cl_mem>(source), static_cast<cl_mem>(destination),
        sourceOrigin, destinationOrigin, region, sourcePitch, 0, destinationPitch, 0, 0, nullptr,
        nullptr);
    if (error != CL_SUCCESS) raise(data.device, GPUErrorKind::NativeError, error, "3", "memcpyDtoDRect");
    data.currentQueue().idle = false;
    return true;
}

// --- answers about the current context ---

bool GPUOpenCLApi::supportsByteAddressableStore() {
    // Answered from the stored device record, without asking OpenCL again.
    return devices_[current("supportsByteAddressableStore").device].byteAddressableStore;
}

bool GPUOpenCLApi::supportsRectCopies() {
    // The answer is fixed, but the lookup keeps the rule that the thread must have a context.
    current("supportsRectCopies");
    return true;
}

bool GPUOpenCLApi::getAuxDeviceFlag() {
    current("getAuxDeviceFlag");
    return false;
}

int32_t GPUOpenCLApi::getMaxThreadsPerGroup() {
    return static_cast<int32_t>(devices_[current("getMaxThreadsPerGroup").device].maxWorkGroupSize);
}

uint8_t GPUOpenCLApi::getCurrentDevice() { return current("getCurrentDevice").device; }

// Hands out the native queue so that commands can be put in directly. Whoever does so must call
// markCurrentStreamBusy, or ensureSynchronized may skip the queue. The operation name is that of
// the free function through which callers come.
cl_command_queue GPUOpenCLApi::currentQueue() {
    return current("getCurrentOpenCLQueue").currentQueue().queue;
}

// The handle is lent without an added reference: it must not be released by the caller and ends
// with the context.
cl_context GPUOpenCLApi::currentContext() { return current("getCurrentOpenCLContext").context; }

void GPUOpenCLApi::markCurrentStreamBusy() {
    current("markCurrentStreamBusy").currentQueue().idle = false;
}

namespace {

// The static_cast checks nothing at run time, so the back end's index is compared first. The
// operation is the name of the public function, so that the error points to the call that was made
// with the wrong back end.
GPUOpenCLApi& openCLApi(GPUApi& api, const char* operation) {
    if (api.getApiIndex() != kGPUBackEndOpenCL) {
        reportFatal(kTitleAssertion, "Not the OpenCL back end", operation, __LINE__, 0x6A0C7305,
                    static_cast<uint64_t>(api.getApiIndex()));
        throwGPUError(GPUError(api.getApiIndex(), kNoGPUDevice, GPUErrorKind::InitModuleFailed, 0,
                               "", operation));
    }
    return static_cast<GPUOpenCLApi&>(api);
}

}  // namespace

cl_command_queue getCurrentOpenCLQueue(GPUApi& api) {
    return openCLApi(api, "getCurrentOpenCLQueue").currentQueue();
}

cl_context getCurrentOpenCLContext(GPUApi& api) {
    return openCLApi(api, "getCurrentOpenCLContext").currentContext();
}

void markCurrentStreamBusy(GPUApi& api) {
    openCLApi(api, "markCurrentStreamBusy").markCurrentStreamBusy();
}

}  // namespace brelka
