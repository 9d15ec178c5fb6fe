/*
 * Sends each log line to the monitor's sender and then to the engine console, and keeps two tables
 * of time marks. Write is the common exit, where isPrint can switch output off. The tables share
 * one mutex but not their marks: time measures from the previous call with the same key, whereas
 * getAction measures from the last putAction and leaves its mark in place.
 */
#include "host/logging/_l.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "engine/base/Log.h"
#include "host/logging/LogSink.h"
#include "host/util/Format.h"
#include "host/util/LocalTime.h"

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

engine::LogSeverity SeverityOf(std::string_view level) {
    if (level == "Warning") return engine::LogSeverity::Warning;
    if (level == "Error") return engine::LogSeverity::Error;
    // Any level name other than the two above counts as Info.
    return engine::LogSeverity::Info;
}

// The readable name of the exception's dynamic type (what stands for a stack trace here).
std::string TypeName(const std::exception& ex) {
    const char* mangled = typeid(ex).name();
    int status = 0;
    // __cxa_demangle allocates with malloc, hence free as the deleter; if it fails, the mangled
    // name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace

std::string _l::FormatFailure(std::string_view content, const std::exception& ex) {
    return std::string(content) + " [format error: " + ex.what() + "]";
}

void _l::Write(std::string_view level, std::string_view tag, std::string_view text) {
    if (!isPrint.load(std::memory_order_relaxed)) return;
    try {
        // The shared pointer keeps this sender alive through the call even if another is installed
        // meanwhile.
        LogSenderRegistry::Current()->Msg(level, tag, text);
    } catch (...) {
        // The monitor is a best-effort copy of the log; the console line below still goes out.
    }
    engine::Log::Write(SeverityOf(level), text);
}

void _l::e(const std::exception& ex) {
    // Write tests the flag again; testing it here spares the demangling and text building.
    if (!isPrint.load(std::memory_order_relaxed)) return;
    Write("Error", "system", std::string(ex.what()) + "\r\n" + TypeName(ex));
}

void _l::printBytes(const std::uint8_t* data, int len) {
    if (!isPrint.load(std::memory_order_relaxed)) return;
    std::string text = "len:" + std::to_string(len) + ",[";
    // Null data still logs its length, as in "len:3,[]". Bytes 1 and 255 give "len:2,[1,255,]".
    if (data) {
        for (int i = 0; i < len; ++i) {
            text += std::to_string(data[i]);
            text += ',';
        }
    }
    text += "]";
    l(text);
}

std::int64_t _l::time() {
    return time("sys", "");
}

std::int64_t _l::time(const std::string& key) {
    return time(key, "");
}

std::int64_t _l::time(const std::string& key, const std::string& msg) {
    // An empty key shares its mark with time() without arguments.
    const std::string mark = key.empty() ? std::string("sys") : key;
    const LocalTime now = LocalTime::Now();
    const std::int64_t nowMillis = now.MillisOfDay();
    std::int64_t previous = 0;
    {
        TimingTables& tables = Timing();
        std::lock_guard lock(tables.mutex);
        auto [it, inserted] = tables.currnetTime.try_emplace(mark, 0);
        // A new key starts from 0, so its first call returns nowMillis itself. With 5000 stored
        // and 6500 now, the result is 1500, logged as 1.5 seconds.
        previous = it->second;
        it->second = nowMillis;
    }
    const std::int64_t elapsed = nowMillis - previous;
    l("[{3}] current time {0},use:{1} s--[{2}]", Format::TimeOfDayMillis(now),
      Format::Fixed3(static_cast<double>(elapsed) / 1000.0), msg, mark);
    return elapsed;
}

void _l::putAction(const std::string& actionName) {
    const std::int64_t now = LocalTime::Now().MillisOfDay();
    TimingTables& tables = Timing();
    std::lock_guard lock(tables.mutex);
    tables.currnetActionTime[actionName] = now;
}

std::int64_t _l::getAction(const std::string& actionName) {
    const std::int64_t now = LocalTime::Now().MillisOfDay();
    TimingTables& tables = Timing();
    std::lock_guard lock(tables.mutex);
    // find adds no entry for an unknown name, as [] would.
    const auto it = tables.currnetActionTime.find(actionName);
    return it == tables.currnetActionTime.end() ? 0 : now - it->second;
}

}  // namespace host
