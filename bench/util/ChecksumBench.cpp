// CRC-32 and MD5 over a 64 MiB buffer beside memcpy of the same buffer, each measured once per
// run (one iteration over the whole buffer, repeated a few times), reporting bytes per second.
// The CRC benchmark also reports its speed relative to memcpy ("crc_over_memcpy"), measured in
// the same process on the same buffer; zlib's crc32 is shown as the usual alternative.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "host/util/CrcUtil.h"
#include "host/util/Md5Util.h"

namespace {

constexpr std::size_t kSize = 64u << 20;

const std::vector<std::uint8_t>& Buffer() {
    static const std::vector<std::uint8_t> buffer = [] {
        std::vector<std::uint8_t> bytes(kSize);
        std::mt19937_64 random(42);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t v = random();
            std::memcpy(bytes.data() + i, &v, 8);
        }
        return bytes;
    }();
    return buffer;
}

// Seconds for one memcpy of the buffer (best of three), for the ratio counter.
double MemcpySeconds() {
    static const double seconds = [] {
        std::vector<std::uint8_t> target(kSize);
        double best = 1e9;
        for (int i = 0; i < 3; ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::memcpy(target.data(), Buffer().data(), kSize);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }();
    return seconds;
}

void BM_Memcpy(benchmark::State& state) {
    const auto& source = Buffer();
    std::vector<std::uint8_t> target(kSize);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kSize);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_Crc32(benchmark::State& state) {
    const auto& source = Buffer();
    const double copy = MemcpySeconds();
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(host::CrcUtil::Crc32(source.data(), source.size()));
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    state.counters["crc_over_memcpy"] = copy / best;
}

void BM_Crc32Zlib(benchmark::State& state) {
    const auto& source = Buffer();
    const double copy = MemcpySeconds();
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(crc32(0, source.data(), static_cast<uInt>(source.size())));
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
    state.counters["crc_over_memcpy"] = copy / best;
}

void BM_Md5(benchmark::State& state) {
    const auto& source = Buffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(host::Md5Util::Digest(source.data(), source.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Crc32)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
