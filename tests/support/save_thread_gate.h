#pragma once

#include "model/script_saves.h"

#include <future>

namespace velmora::test {

// Holds the save thread until opened, so that saves asked for meanwhile wait behind it.
class SaveThreadGate {
public:
    SaveThreadGate()
    {
        ScriptSaves::post([opened = opened_] { opened.wait(); });
    }
    ~SaveThreadGate() { open(); }
    SaveThreadGate(const SaveThreadGate &) = delete;
    SaveThreadGate &operator=(const SaveThreadGate &) = delete;
    void open()
    {
        if (!isOpen_) gate_.set_value();
        isOpen_ = true;
    }

private:
    std::promise<void> gate_;
    std::shared_future<void> opened_ = gate_.get_future().share();
    bool isOpen_ = false;
};

} // namespace velmora::test
