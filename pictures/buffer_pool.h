#pragma once

#include <QImage>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Decode buffers that are touched once. A 24-megapixel decode is 92 MB: taken fresh for every
// picture, each of its pages is faulted in and zeroed by the kernel anew, and given back, the
// process's footprint swings by as much. A worker thread instead keeps the buffers of its
// last pictures and hands them out again, so the next picture of the same size lands in
// memory that is already there. What a pool keeps idle is bounded; a buffer larger than the
// bound is made for its picture alone and given back to the system with it; and what lies
// idle for idle_time goes back to the system, so a window left alone holds no decode buffers.
class buffer_pool;

// One buffer lent by a pool; it goes back to its pool when the last holder lets go.
class pooled_buffer {
public:
    pooled_buffer() = default;
    pooled_buffer(pooled_buffer&& other) noexcept;
    pooled_buffer& operator=(pooled_buffer&& other) noexcept;
    pooled_buffer(const pooled_buffer&) = delete;
    pooled_buffer& operator=(const pooled_buffer&) = delete;
    ~pooled_buffer();

    uchar* data() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

    // An image over the buffer that owns it: the buffer goes back to the pool only when the last
    // copy of the image is gone, so a picture handed to a window is never written over by a
    // later decode. start lies within the buffer.
    QImage into_image(uchar* start, int width, int height, qsizetype stride, QImage::Format format) &&;

private:
    friend class buffer_pool;
    std::shared_ptr<buffer_pool> pool_;
    uchar* data_ = nullptr;
    std::size_t size_ = 0;
};

class buffer_pool : public std::enable_shared_from_this<buffer_pool> {
public:
    using clock = std::chrono::steady_clock;

    // At most this much lies idle in one pool: one 24-megapixel decode with room to spare.
    static constexpr std::size_t default_bound = std::size_t(160) << 20;
    // Idle this long, a buffer goes back to the system.
    static constexpr std::chrono::milliseconds idle_time{3000};
    // Buffers from this size on are mapped on their own, in huge pages where the kernel offers
    // them to those who ask (a 92 MB decode then takes 46 faults instead of 23 000).
    static constexpr std::size_t mapped_from = std::size_t(2) << 20;

    explicit buffer_pool(std::size_t bound = default_bound);
    ~buffer_pool();
    buffer_pool(const buffer_pool&) = delete;
    buffer_pool& operator=(const buffer_pool&) = delete;

    // A buffer of at least bytes: the smallest idle one that holds them, else a new one. Empty
    // when the system has no memory for it.
    pooled_buffer take(std::size_t bytes);
    // Gives back to the system what has lain idle since before `before`.
    void release_idle(clock::time_point before);
    // Since when the buffer idle longest lies idle; nothing when none does.
    std::optional<clock::time_point> oldest_idle() const;

    struct figures {
        std::size_t idle_bytes = 0;  // kept for the next picture
        std::size_t lent_bytes = 0;  // out with a decode or an image
        int made = 0;                // buffers asked of the system
        int reused = 0;              // takes served from idle buffers
    };
    figures counts() const;

    // This thread's pool, made at its first use. What lies idle in it for idle_time is given
    // back by a sweeper thread, which sleeps while nothing lies idle.
    static buffer_pool& of_this_thread();

private:
    friend class pooled_buffer;
    struct block {
        uchar* data;
        std::size_t size;
        clock::time_point idle_since;
    };
    void give_back(uchar* data, std::size_t size);

    const std::size_t bound_;
    mutable std::mutex mutex_;
    std::vector<block> idle_;
    figures figures_;
};

// Stops the sweeper of idle buffers and waits for it; idle buffers are then kept until the
// process ends. Called once the program leaves (leave_workers).
void stop_buffer_sweeper();

// Whether the kernel maps memory in transparent huge pages for those who ask (madvise).
bool huge_pages_offered();
