// Proves that the audio callback never allocates or locks: the allocation and lock functions of
// this test binary count the calls made on the audio thread while it is inside the callback.

#include "ProcessorFixture.h"
#include "TestSignals.h"
#include "dsp/NoiseRemover.h"
#include "dsp/PauseExpander.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
thread_local bool insideCallback = false;
std::atomic<int> allocations{0};
std::atomic<int> locks{0};

void countAllocation()
{
    if (insideCallback)
        allocations.fetch_add(1, std::memory_order_relaxed);
}

void countLock()
{
    if (insideCallback)
        locks.fetch_add(1, std::memory_order_relaxed);
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

// The C library's internal functions have reserved names, and its headers give the replaced
// functions' parameters reserved names that these do not copy.
// NOLINTBEGIN(bugprone-reserved-identifier, readability-inconsistent-declaration-parameter-name)
extern "C"
{
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void __libc_free(void*);
    void* __libc_memalign(size_t, size_t);

    void* malloc(size_t size)
    {
        countAllocation();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        countAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, size_t size)
    {
        countAllocation();
        return __libc_realloc(pointer, size);
    }

    void free(void* pointer)
    {
        if (pointer != nullptr)
            countAllocation();
        __libc_free(pointer);
    }

    void* aligned_alloc(size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        countAllocation();
        *result = __libc_memalign(alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
        countLock();
        return real(mutex);
    }

    int pthread_mutex_trylock(pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
        countLock();
        return real(mutex);
    }

    int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
        countLock();
        return real(lock);
    }

    int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
    {
        static const auto real = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
        countLock();
        return real(lock);
    }

    int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        static const auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
        countLock();
        return real(condition, mutex);
    }

    int sem_wait(sem_t* semaphore)
    {
        static const auto real = next<int (*)(sem_t*)>("sem_wait");
        countLock();
        return real(semaphore);
    }
}
// NOLINTEND(bugprone-reserved-identifier, readability-inconsistent-declaration-parameter-name)

void* operator new(std::size_t size)
{
    if (void* p = malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* pointer) noexcept
{
    free(pointer);
}

void operator delete[](void* pointer) noexcept
{
    free(pointer);
}

void operator delete(void* pointer, std::size_t) noexcept
{
    free(pointer);
}

void operator delete[](void* pointer, std::size_t) noexcept
{
    free(pointer);
}

TEST(RealtimeSafety, CountersSeeTheCallsTheyGuard)
{
    insideCallback = true;
    auto* block = new std::vector<float>(100);
    delete block;
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    insideCallback = false;
    EXPECT_GE(allocations.exchange(0), 3);
    EXPECT_GE(locks.exchange(0), 1);
}

TEST(RealtimeSafety, AudioCallbackNeitherAllocatesNorLocks)
{
    ProcessorFixture fixture(48000.0, 2, 480);
    auto& p = *fixture.processor;
    for (const char* id : {"echo", "noise", "clarity", "deess", "punch"})
        fixture.set(id, 50.0f);
    fixture.set("leveler", 1.0f);

    juce::MemoryBlock savedState;
    p.getStateInformation(savedState);

    std::atomic<bool> audioDone{false};
    std::atomic<int> controlRounds{0};
    std::thread control(
        [&]
        {
            for (int round = 0; !audioDone.load(); ++round)
            {
                fixture.set("echo", (float)(round % 101));
                fixture.set("out", (float)(round % 49 - 24));
                fixture.set("leveler", (float)(round % 2));
                if (round % 7 == 0)
                    fixture.set("power", round % 14 == 0 ? 0.0f : 1.0f);
                if (round % 5 == 0)
                    p.toggleAB();
                if (round % 11 == 0)
                    p.copyToOtherSlot();
                if (round % 13 == 0)
                    p.setStateInformation(savedState.getData(), (int)savedState.getSize());
                controlRounds.fetch_add(1);
            }
        });

    juce::AudioBuffer<float> block(2, 480);
    juce::MidiBuffer midi;
    const int blocksInTenSeconds = 1000;
    for (int index = 0; index < blocksInTenSeconds || controlRounds.load() < 500; ++index)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                block.setSample(c, i, signals::voiceLike(c, index * 480 + i));
        insideCallback = true;
        // Now and then the host's bypass, so that resumes run here too.
        if (index % 50 == 25)
            p.processBlockBypassed(block, midi);
        else
            p.processBlock(block, midi);
        insideCallback = false;
    }
    audioDone = true;
    control.join();

    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(locks.load(), 0);
}

// The renderer's noise remover and pause expander are block processors too: once prepared, their
// processing neither allocates nor locks, with a learnt noise or tracking it, at any block size.
TEST(RealtimeSafety, NoiseRemoverAndPauseExpanderNeitherAllocateNorLock)
{
    for (const bool learnt : {false, true})
    {
        NoiseRemover remover;
        remover.prepare(48000.0, 2);
        if (learnt)
            remover.setNoiseProfile(std::vector<float>((size_t)remover.numBins(), 1.0e-4f));
        remover.setAmount(0.8f);
        PauseExpander expander;
        expander.prepare(48000.0, {-50.0, 2.0, 20.0});
        juce::AudioBuffer<float> block(2, 1000);
        for (int index = 0; index < 200; ++index)
        {
            const int length = 1 + (index * 37) % 1000;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    block.setSample(c, i, signals::voiceLike(c, index * 1000 + i));
            insideCallback = true;
            remover.process(block.getArrayOfWritePointers(), 2, length);
            expander.process(block.getArrayOfWritePointers(), 2, length);
            insideCallback = false;
        }
    }
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_EQ(locks.load(), 0);
}
