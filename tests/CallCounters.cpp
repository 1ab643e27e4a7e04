/*
 * Replaces the C allocation functions, several pthread lock and wait calls, sem_wait, and the
 * global new and delete, so that each call made on a thread whose insideCallback flag is set adds
 * one to allocations or locks. The allocation replacements pass straight on to the C library's
 * internal __libc_ functions. The lock replacements look up the next definition of their own name
 * and forward to it. The C++ operators go through the replaced malloc and free, so container and
 * object allocations are counted too. A test sets the flag around the code it checks and reads the
 * totals afterwards.
 */
#include "CallCounters.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace callCounters
{
// Thread-local, so calls made by other threads never add to the totals while one thread is
// flagged.
thread_local bool insideCallback = false;
std::atomic<int> allocations{0};
std::atomic<int> locks{0};
} // namespace callCounters

namespace
{
using callCounters::allocations;
using callCounters::insideCallback;
using callCounters::locks;

// Frees are counted here as well, so one new followed by its delete adds 2 to allocations.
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

// RTLD_NEXT finds the next definition of the name after this binary in the lookup order, which is
// the library's own function rather than the replacement below.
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

    // free(nullptr) does nothing and is not counted; realloc counts once, whatever it ends up
    // doing.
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
        // The real function is looked up once, on the first call, and kept in a function-local
        // static.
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
    // A zero-byte request becomes 1 byte, so each new returns a block of its own; a failed malloc
    // throws as the standard operator does.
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
