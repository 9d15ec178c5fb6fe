/*
 * Records the final mix to a WAV file. The constructor writes a header with sizes of 0, starts the
 * tap and then the writer thread, which moves samples from tap to file through Drain. The
 * destructor joins that thread before its own last Drain, so file_ and dataBytes_ need no lock,
 * and then writes the header again with the real size.
 */
#include "engine/audio/AudioRecorder.h"

#include <chrono>
#include <limits>

#include "engine/audio/AudioDevice.h"
#include "engine/base/Log.h"

namespace engine {
namespace {

// Lowest byte first, as WAV needs: 44100 (0xAC44) becomes 44 AC 00 00.
void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
void PutU16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
}

}  // namespace

std::string WavHeader16(int channels, int frequency, std::uint32_t dataBytes) {
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    PutU32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint16_t>(channels));
    PutU32(out, static_cast<std::uint32_t>(frequency));
    PutU32(out, static_cast<std::uint32_t>(frequency * channels * 2));
    PutU16(out, static_cast<std::uint16_t>(channels * 2));
    PutU16(out, 16);
    out += "data";
    PutU32(out, dataBytes);
    return out;
}

AudioRecorder::AudioRecorder(std::string path) : path_(std::move(path)) {
    if (!AudioDevice::Open()) {
        Log::Error("no audio to record into " + path_ + ": the audio device did not open");
        return;
    }
    const AudioSpec spec = AudioDevice::spec();
    channels_ = spec.channels;
    frequency_ = spec.frequency;
    file_.open(path_, std::ios::binary | std::ios::trunc);
    if (!file_) {
        Log::Error("cannot write the audio recording " + path_);
        return;
    }
    const std::string header = WavHeader16(channels_, frequency_, 0);
    file_.write(header.data(), static_cast<std::streamsize>(header.size()));
    AudioDevice::tap().Start();
    ok_ = true;
    // Started last, since WriteLoop uses the open file and the running tap at once.
    writer_ = std::thread([this] { WriteLoop(); });
}

AudioRecorder::~AudioRecorder() {
    // Without ok_ no thread was started, so there is nothing to join.
    if (!ok_) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
    AudioDevice::tap().Stop();
    Drain();
    // A WAV file holds at most 4 GiB of samples; a longer recording keeps its start.
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::uint32_t>::max() - 36);
    // At the limit, 36 + dataBytes is exactly the largest 32-bit value, so the RIFF size does not
    // wrap.
    const std::string header =
        WavHeader16(channels_, frequency_, static_cast<std::uint32_t>(std::min(dataBytes_, limit)));
    file_.seekp(0);
    file_.write(header.data(), static_cast<std::streamsize>(header.size()));
    file_.close();
    // Stream errors stick, so this one test also covers the earlier writes.
    if (!file_) Log::Error("the audio recording " + path_ + " could not be written whole");
}

void AudioRecorder::WriteLoop() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, std::chrono::milliseconds(50));
        // The file is written without the mutex, so the destructor can set stop_ meanwhile; the
        // loop test then sees it before waiting again.
        lock.unlock();
        Drain();
        lock.lock();
    }
}

void AudioRecorder::Drain() {
    const std::vector<std::int16_t> samples = AudioDevice::tap().Take();
    if (samples.empty()) return;
    // The device's samples are little-endian on every machine this runs on (AUDIO_S16SYS).
    file_.write(reinterpret_cast<const char*>(samples.data()),
                static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    dataBytes_ += samples.size() * sizeof(std::int16_t);
}

}  // namespace engine
