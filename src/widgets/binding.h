#pragma once

#include <functional>
#include <utility>

namespace velmora {

// Two-way access to a value that lives elsewhere (a field of MainView): a child view reads the
// current value through it and writes every edit back, so the owner always holds what the
// child shows.
template <typename T>
class Binding {
public:
    Binding(std::function<T()> get, std::function<void(const T &)> set) : get_(std::move(get)), set_(std::move(set)) {}

    T get() const { return get_(); }
    void set(const T &value) const { set_(value); }

private:
    std::function<T()> get_;
    std::function<void(const T &)> set_;
};

} // namespace velmora
