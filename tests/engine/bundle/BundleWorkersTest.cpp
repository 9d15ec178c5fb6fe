#include "engine/bundle/BundleWorkers.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace engine {
namespace {

// Jobs posted from several threads at once all run, each once, on a few shared workers (never
// on the posting thread), and a job that throws does not stop its worker.
TEST(BundleWorkers, RunsEveryJobFromManyPostersOnAFewSharedThreads) {
    constexpr int kPosters = 4;
    constexpr int kJobsEach = 200;
    std::atomic<int> ran{0};
    std::mutex mutex;
    std::set<std::thread::id> workers;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&] {
            for (int j = 0; j < kJobsEach; ++j) {
                const bool posted = BundleWorkers::Post([&, j] {
                    {
                        std::lock_guard lock(mutex);
                        workers.insert(std::this_thread::get_id());
                    }
                    ran.fetch_add(1);
                    if (j % 50 == 0) throw std::runtime_error("a failing job");
                });
                EXPECT_TRUE(posted);
            }
        });
    }
    for (auto& poster : posters)
        poster.join();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ran.load() < kPosters * kJobsEach && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ran.load(), kPosters * kJobsEach);

    std::lock_guard lock(mutex);
    EXPECT_GE(BundleWorkers::Size(), 2);
    EXPECT_LE(BundleWorkers::Size(), 8);
    EXPECT_LE(static_cast<int>(workers.size()), BundleWorkers::Size());
    EXPECT_EQ(workers.count(std::this_thread::get_id()), 0u);
}

}  // namespace
}  // namespace engine
