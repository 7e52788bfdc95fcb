/*
 * Lends decode buffers from a pool per thread, takes them back for reuse and frees those left idle
 * from one background thread. take serves a request from the idle blocks or asks the system; a
 * pooled_buffer hands its memory to give_back when it is destroyed or assigned over, on whatever
 * thread that happens. give_back then tells the registry, whose sweeper reaches the pools through
 * weak pointers. The registry's lock is taken before a pool's, so a pool lets go of its own lock
 * before it calls the registry.
 */
#include "pictures/buffer_pool.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <optional>
#include <thread>

#include <sys/mman.h>

bool huge_pages_offered()
{
    static const bool offered = [] {
        QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        if (!setting.open(QIODevice::ReadOnly))
            return false;
        const QByteArray chosen = setting.readAll();
        // The kernel puts the setting in force in brackets, as in "always [madvise] never".
        return chosen.contains("[always]") || chosen.contains("[madvise]");
    }();
    return offered;
}

namespace {

// Sizes of mapped buffers are rounded up to whole huge pages, so that pictures of nearly one
// size share buffers.
constexpr std::size_t huge_page = std::size_t(2) << 20;

std::size_t rounded(std::size_t bytes)
{
    // 5000 bytes become 8192 and 3 MiB become 4 MiB. One byte less than 2 MiB becomes 2 MiB and is
    // then mapped, since allocate and release judge by the rounded size.
    if (bytes < buffer_pool::mapped_from)
        return (bytes + 4095) & ~std::size_t(4095);
    return (bytes + huge_page - 1) & ~(huge_page - 1);
}

uchar* allocate(std::size_t size)
{
    if (size < buffer_pool::mapped_from)
        return static_cast<uchar*>(std::malloc(size));
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    // Only advice: when it fails, the buffer works with ordinary pages.
    if (huge_pages_offered())
        ::madvise(mapped, size, MADV_HUGEPAGE);
    return static_cast<uchar*>(mapped);
}

void release(uchar* data, std::size_t size)
{
    // size must be the one allocate was given, as it alone tells malloc memory from a mapping.
    if (size < buffer_pool::mapped_from)
        std::free(data);
    else
        ::munmap(data, size);
}

// Every thread's pool, and the sweeper that gives back what lies idle too long. The sweeper
// sleeps until the oldest idle buffer is due and, while nothing lies idle, until a buffer is
// given back; it is started by the first buffer given back and stopped, and joined, when the
// program leaves (stop_buffer_sweeper).
struct pool_registry {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::weak_ptr<buffer_pool>> pools;
    std::thread sweeper;
    bool stopping = false;

    void stop()
    {
        {
            // Set under the lock, so the sweeper cannot test stopping and then sleep through the
            // notify. The lock must be free again before join, because the sweeper needs it to
            // wake up and end.
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (sweeper.joinable() && sweeper.get_id() != std::this_thread::get_id())
            sweeper.join();
    }

    // Called with the lock held.
    std::vector<std::shared_ptr<buffer_pool>> alive()
    {
        std::erase_if(pools, [](const auto& pool) { return pool.expired(); });
        std::vector<std::shared_ptr<buffer_pool>> held;
        for (const auto& pool : pools)
            if (auto one = pool.lock())
                held.push_back(std::move(one));
        return held;
    }

    void sweep()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            std::optional<buffer_pool::clock::time_point> due;
            // The strong pointers live only for this loop, so a sleeping sweeper keeps no pool
            // alive.
            for (const auto& pool : alive()) {
                pool->release_idle(buffer_pool::clock::now() - buffer_pool::idle_time);
                if (const auto oldest = pool->oldest_idle(); oldest && (!due || *oldest < *due))
                    due = oldest;
            }
            // A buffer idle since second 10 is due at second 13. Waking early does no harm: the
            // loop looks at the pools again.
            if (due)
                wake.wait_until(lock, *due + buffer_pool::idle_time);
            else
                wake.wait(lock);
        }
    }

    // A buffer now lies idle: the sweeper is to know when it falls due.
    void idle_from_now()
    {
        {
            // Needed even when the thread already runs: the sweeper holds this lock from looking
            // at the pools until it sleeps, so the notify below cannot fall in between and be
            // lost.
            const std::lock_guard lock(mutex);
            if (stopping)
                return;
            if (!sweeper.joinable())
                sweeper = std::thread([this] { sweep(); });
        }
        wake.notify_one();
    }
};

// Never destroyed: a worker thread that ends after main gives its buffers back here.
pool_registry& registry()
{
    static pool_registry* made = new pool_registry;
    return *made;
}

}  // namespace

pooled_buffer::pooled_buffer(pooled_buffer&& other) noexcept
    : pool_(std::move(other.pool_)), data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

pooled_buffer& pooled_buffer::operator=(pooled_buffer&& other) noexcept
{
    if (this != &other) {
        // The old buffer goes back while pool_ still names the pool it came from.
        if (data_)
            pool_->give_back(data_, size_);
        pool_ = std::move(other.pool_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

pooled_buffer::~pooled_buffer()
{
    if (data_)
        pool_->give_back(data_, size_);
}

QImage pooled_buffer::into_image(uchar* start, int width, int height, qsizetype stride, QImage::Format format) &&
{
    auto* held = new pooled_buffer(std::move(*this));
    QImage image(start, width, height, stride, format, [](void* info) { delete static_cast<pooled_buffer*>(info); }, held);
    // An image that could not be made never runs the cleanup, so the holder is deleted here and
    // the buffer goes back.
    if (image.isNull())
        delete held;
    return image;
}

buffer_pool::buffer_pool(std::size_t bound) : bound_(bound) {}

buffer_pool::~buffer_pool()
{
    // Only idle blocks are left by now: a lent buffer holds a shared pointer to its pool and so
    // puts off this destructor.
    for (const block& b : idle_)
        release(b.data, b.size);
}

pooled_buffer buffer_pool::take(std::size_t bytes)
{
    const std::size_t size = rounded(bytes);
    pooled_buffer lent;
    // The pool must belong to a shared_ptr, or shared_from_this throws.
    lent.pool_ = shared_from_this();
    {
        const std::lock_guard lock(mutex_);
        // The smallest idle buffer that holds the picture leaves the larger ones for larger pictures.
        auto best = idle_.end();
        for (auto b = idle_.begin(); b != idle_.end(); ++b)
            if (b->size >= size && (best == idle_.end() || b->size < best->size))
                best = b;
        if (best != idle_.end()) {
            lent.data_ = best->data;
            lent.size_ = best->size;
            figures_.idle_bytes -= best->size;
            figures_.lent_bytes += best->size;
            ++figures_.reused;
            idle_.erase(best);
            return lent;
        }
    }
    // Asked of the system outside the lock, so that buffers coming back from other threads need
    // not wait for it.
    uchar* data = allocate(size);
    if (!data)
        return {};
    const std::lock_guard lock(mutex_);
    lent.data_ = data;
    lent.size_ = size;
    figures_.lent_bytes += size;
    ++figures_.made;
    return lent;
}

void buffer_pool::give_back(uchar* data, std::size_t size)
{
    std::vector<block> surplus;
    {
        const std::lock_guard lock(mutex_);
        figures_.lent_bytes -= size;
        if (size > bound_) {
            surplus.push_back({data, size, clock::now()});
        } else {
            idle_.push_back({data, size, clock::now()});
            figures_.idle_bytes += size;
            // The buffers idle longest go first.
            while (figures_.idle_bytes > bound_) {
                // With a bound of 160 MiB, a second idle buffer of 92 MiB makes 184, so the older
                // one goes. The buffer just given back stays, as it fits the bound by itself.
                surplus.push_back(idle_.front());
                figures_.idle_bytes -= idle_.front().size;
                idle_.erase(idle_.begin());
            }
        }
    }
    for (const block& b : surplus)
        release(b.data, b.size);
    if (size <= bound_)
        registry().idle_from_now();
}

std::optional<buffer_pool::clock::time_point> buffer_pool::oldest_idle() const
{
    const std::lock_guard lock(mutex_);
    std::optional<clock::time_point> oldest;
    for (const block& b : idle_)
        if (!oldest || b.idle_since < *oldest)
            oldest = b.idle_since;
    return oldest;
}

void stop_buffer_sweeper()
{
    registry().stop();
}

void buffer_pool::release_idle(clock::time_point before)
{
    std::vector<block> old;
    {
        const std::lock_guard lock(mutex_);
        for (auto b = idle_.begin(); b != idle_.end();) {
            if (b->idle_since < before) {
                old.push_back(*b);
                figures_.idle_bytes -= b->size;
                b = idle_.erase(b);
            } else {
                ++b;
            }
        }
    }
    for (const block& b : old)
        release(b.data, b.size);
}

buffer_pool::figures buffer_pool::counts() const
{
    const std::lock_guard lock(mutex_);
    return figures_;
}

buffer_pool& buffer_pool::of_this_thread()
{
    // The thread's own pointer ends with the thread; buffers still lent keep the pool alive until
    // the last comes back.
    thread_local const std::shared_ptr<buffer_pool> mine = [] {
        auto made = std::make_shared<buffer_pool>();
        pool_registry& r = registry();
        const std::lock_guard lock(r.mutex);
        r.pools.push_back(made);
        return made;
    }();
    return *mine;
}
