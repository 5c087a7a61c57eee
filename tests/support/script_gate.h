#pragma once

#include <chrono>
#include <future>

namespace velmora::test {

// Holds a scripted server's answer until the test lets it go, so the test acts while a statement
// is in flight. The script waits at most ten seconds, so a test that never opens it still ends.
class ScriptGate {
public:
    void open() { promise_.set_value(); }
    void waitOpen() { future_.wait_for(std::chrono::seconds(10)); }

private:
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
};

} // namespace velmora::test
