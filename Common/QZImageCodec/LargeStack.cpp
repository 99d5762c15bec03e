#include "Common/QZImageCodec/LargeStack.h"

#include "platform/formats/Failure.h"

#include <pthread.h>

#include <exception>

namespace codec {

void OnLargeStack(const std::function<void()>& work)
{
    struct Job
    {
        const std::function<void()>& work;
        std::exception_ptr failure;
    } job{work, nullptr};
    const auto run = [](void* context) -> void* {
        Job& running = *static_cast<Job*>(context);
        try {
            running.work();
        } catch (...) {
            running.failure = std::current_exception();
        }
        return nullptr;
    };

    pthread_attr_t attributes;
    pthread_t thread{};
    int created = pthread_attr_init(&attributes);
    if (created == 0) {
        created = pthread_attr_setstacksize(&attributes, kLargeStackBytes);
        if (created == 0)
            created = pthread_create(&thread, &attributes, run, &job);
        pthread_attr_destroy(&attributes);
    }
    formats::Require(created == 0, formats::Status::OutOfMemory);
    pthread_join(thread, nullptr);
    if (job.failure)
        std::rethrow_exception(job.failure);
}

} // namespace codec
