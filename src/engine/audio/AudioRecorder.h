#pragma once
// AudioRecorder: writes what the audio device plays to a WAV file (16-bit PCM at the device's
// rate and channel count) for as long as the recorder lives, with any driver, the dummy one
// included.
//
// Threads: the constructor and destructor run on the main thread (the constructor opens the
// device). A writer thread of the recorder's own takes the tap's samples every 50 ms and appends
// them to the file; the tap's lock is the only thing it shares with the audio thread. The
// destructor stops the writer (a flag under the recorder's mutex, then join), writes what is
// left and completes the header's sizes.

#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

class AudioRecorder {
public:
    // Opens the device and the file; ok() is false (after an error log) when either fails.
    explicit AudioRecorder(std::string path);
    ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    bool ok() const { return ok_; }

private:
    void WriteLoop();
    void Drain();

    std::string path_;
    bool ok_ = false;
    std::ofstream file_;
    int channels_ = 0;
    int frequency_ = 0;
    std::uint64_t dataBytes_ = 0;  // written by the writer thread, read after join
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread writer_;
};

// The 44-byte header of a 16-bit PCM RIFF WAVE file with `dataBytes` of samples.
std::string WavHeader16(int channels, int frequency, std::uint32_t dataBytes);

}  // namespace engine
