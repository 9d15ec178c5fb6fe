#pragma once
// The progress of an asynchronous scene load (SceneManager::LoadSceneAsync).
//
// progress() runs from 0 to 0.9 while the scene is read and built; it stays at 0.9 until
// activation is allowed, and the scene is activated in a later frame, when isDone() becomes true
// and progress() 1. A failed load is done at once with failed() true and error() set; progress
// then stays where it was.
//
// NOT thread safe: main thread only.

#include <string>

namespace engine {

class AsyncOperation {
public:
    explicit AsyncOperation(std::string sceneName) : sceneName_(std::move(sceneName)) {}

    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation() const { return allowSceneActivation_; }
    void SetAllowSceneActivation(bool allow) { allowSceneActivation_ = allow; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    const std::string& sceneName() const { return sceneName_; }

private:
    friend class SceneManager;
    std::string sceneName_;
    float progress_ = 0;
    bool done_ = false;
    bool allowSceneActivation_ = true;
    bool failed_ = false;
    std::string error_;
};

}  // namespace engine
