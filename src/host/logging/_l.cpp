#include "host/logging/_l.h"

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <typeinfo>

#include "engine/base/Log.h"
#include "host/logging/LogSender.h"

namespace host {
namespace {

struct TimingTables {
    std::mutex mutex;
    std::map<std::string, std::int64_t> currnetTime;
    std::map<std::string, std::int64_t> currnetActionTime;
};

TimingTables& Timing() {
    static TimingTables tables;
    return tables;
}

struct TimeOfDay {
    std::int64_t millis;  // since local midnight
    std::string text;     // "HH:mm:ss.fff"
};

TimeOfDay Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const std::int64_t sinceMidnight =
        ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL + millis;
    return {sinceMidnight, fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min,
                                       local.tm_sec, millis)};
}

engine::LogSeverity SeverityOf(std::string_view level) {
    if (level == "Warning") return engine::LogSeverity::Warning;
    if (level == "Error") return engine::LogSeverity::Error;
    return engine::LogSeverity::Info;
}

}  // namespace

void _l::Write(std::string_view level, std::string_view tag, std::string_view text) {
    if (!isPrint.load(std::memory_order_relaxed)) return;
    LogSenderRegistry::Current()->Msg(level, tag, text);
    engine::Log::Write(SeverityOf(level), text);
}

void _l::e(const std::exception& ex) {
    if (!isPrint.load(std::memory_order_relaxed)) return;
    // C++ exceptions carry no stack trace; the dynamic type names where it came from.
    Write("Error", "system", fmt::format("{0}\r\n{1}", ex.what(), typeid(ex).name()));
}

void _l::printBytes(const std::uint8_t* data, int len) {
    if (!isPrint.load(std::memory_order_relaxed)) return;
    std::string text = fmt::format("len:{},[", len);
    for (int i = 0; i < len; ++i) fmt::format_to(std::back_inserter(text), "{},", data[i]);
    text += "]";
    l(text);
}

std::int64_t _l::time() { return time("sys", ""); }

std::int64_t _l::time(const std::string& key) { return time(key, ""); }

std::int64_t _l::time(const std::string& key, const std::string& msg) {
    const std::string& mark = key.empty() ? std::string("sys") : key;
    const TimeOfDay now = Now();
    std::int64_t previous = 0;
    {
        TimingTables& tables = Timing();
        std::lock_guard lock(tables.mutex);
        auto [it, inserted] = tables.currnetTime.try_emplace(mark, 0);
        previous = it->second;
        it->second = now.millis;
    }
    const std::int64_t elapsed = now.millis - previous;
    l("[{3}] current time {0},use:{1} s--[{2}]", now.text,
      fmt::format("{:.3f}", static_cast<double>(elapsed) / 1000.0), msg, mark);
    return elapsed;
}

void _l::putAction(const std::string& actionName) {
    const std::int64_t now = Now().millis;
    TimingTables& tables = Timing();
    std::lock_guard lock(tables.mutex);
    tables.currnetActionTime[actionName] = now;
}

std::int64_t _l::getAction(const std::string& actionName) {
    const std::int64_t now = Now().millis;
    TimingTables& tables = Timing();
    std::lock_guard lock(tables.mutex);
    const auto it = tables.currnetActionTime.find(actionName);
    return it == tables.currnetActionTime.end() ? 0 : now - it->second;
}

}  // namespace host
