// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/BlockDeflater.h"

#include <zlib.h>

// The module also builds Qt code, whose `emit` macro TBB's headers use as a name.
#pragma push_macro("emit")
#undef emit
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace quor::inbox {

namespace {

constexpr std::size_t windowBytes = 32768;

// Every deflater's blocks go to one arena whose slots all belong to the pool's
// workers: no thread of ours has to join it for the work to run.
tbb::task_arena& deflateArena()
{
    static tbb::task_arena arena(tbb::task_arena::automatic, 0);
    return arena;
}

} // namespace

struct BlockDeflater::Job {
    Bytes plain;
    Bytes dictionary;
    bool last = false;
    int level = 1;
    Bytes out;
    bool failed = false;
    bool done = false; ///< guarded by Shared::mutex

    void compress();
};

struct BlockDeflater::Shared {
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Job>> waiting; ///< pushed, not yet taken by anyone
    bool cancelled = false;

    /// The oldest waiting job, taken off the queue; nothing when none waits.
    std::shared_ptr<Job> take(std::unique_lock<std::mutex>&)
    {
        if (cancelled || waiting.empty())
            return nullptr;
        std::shared_ptr<Job> job = std::move(waiting.front());
        waiting.pop_front();
        return job;
    }

    void run(std::unique_lock<std::mutex>& lock, Job& job)
    {
        lock.unlock();
        job.compress();
        lock.lock();
        job.done = true;
        finished.notify_all();
    }
};

void BlockDeflater::Job::compress()
{
    z_stream zip{};
    if (deflateInit2(&zip, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        failed = true;
        return;
    }
    const bool primed =
        dictionary.empty() ||
        deflateSetDictionary(&zip, dictionary.data(), static_cast<uInt>(dictionary.size())) == Z_OK;
    // The bound covers the block; a few bytes more hold the flush marker.
    out.resize(deflateBound(&zip, static_cast<uLong>(plain.size())) + 64);
    zip.next_in = plain.data();
    zip.avail_in = static_cast<uInt>(plain.size());
    std::size_t produced = 0;
    failed = !primed;
    while (!failed) {
        if (produced == out.size())
            out.resize(out.size() * 2);
        zip.next_out = out.data() + produced;
        zip.avail_out = static_cast<uInt>(out.size() - produced);
        const int result = deflate(&zip, last ? Z_FINISH : Z_SYNC_FLUSH);
        produced = out.size() - zip.avail_out;
        if (result == Z_STREAM_ERROR)
            failed = true;
        else if (last ? result == Z_STREAM_END : (zip.avail_in == 0 && zip.avail_out > 0))
            break;
    }
    deflateEnd(&zip);
    out.resize(produced);
    Bytes().swap(plain);
    Bytes().swap(dictionary);
}

BlockDeflater::BlockDeflater(int level)
    : m_level(level), m_capacity(2 * static_cast<std::size_t>(std::max(1, deflateArena().max_concurrency()))),
      m_shared(std::make_shared<Shared>())
{
}

BlockDeflater::~BlockDeflater()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->cancelled = true;
    m_shared->waiting.clear();
}

void BlockDeflater::push(Bytes plain, bool last)
{
    auto job = std::make_shared<Job>();
    job->dictionary = m_history;
    job->last = last;
    job->level = m_level;
    // The next block's dictionary: the window's worth of plain bytes before it.
    if (plain.size() >= windowBytes) {
        m_history.assign(plain.end() - static_cast<std::ptrdiff_t>(windowBytes), plain.end());
    } else {
        m_history.insert(m_history.end(), plain.begin(), plain.end());
        if (m_history.size() > windowBytes)
            m_history.erase(m_history.begin(), m_history.end() - static_cast<std::ptrdiff_t>(windowBytes));
    }
    job->plain = std::move(plain);
    m_order.push_back(job);
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->waiting.push_back(std::move(job));
    }
    // The task holds the shared state, not the deflater: it may run after the deflater went.
    deflateArena().enqueue([shared = m_shared] {
        std::unique_lock lock(shared->mutex);
        if (const std::shared_ptr<Job> taken = shared->take(lock))
            shared->run(lock, *taken);
    });
}

std::optional<BlockDeflater::Bytes> BlockDeflater::pop()
{
    const std::shared_ptr<Job> front = std::move(m_order.front());
    m_order.pop_front();
    {
        std::unique_lock lock(m_shared->mutex);
        while (!front->done) {
            // Rather than wait idle, compress the oldest block nobody has taken yet.
            if (const std::shared_ptr<Job> taken = m_shared->take(lock))
                m_shared->run(lock, *taken);
            else
                m_shared->finished.wait(lock);
        }
    }
    if (front->failed)
        return std::nullopt;
    return std::move(front->out);
}

} // namespace quor::inbox
