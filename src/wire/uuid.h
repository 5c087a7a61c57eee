#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A 128-bit identifier; its text form is the standard 36 characters in upper case
// (8-4-4-4-12 hexadecimal digits), which is also how identifiers are stored.
class Uuid {
public:
    Uuid() = default; // the nil identifier
    static Uuid random(); // version 4
    // Accepts the 36-character form in either case; anything else gives no value.
    static std::optional<Uuid> parse(std::string_view text);
    static Uuid fromBytes(const std::array<std::uint8_t, 16> &bytes);

    std::string toString() const;
    bool isNull() const;
    const std::array<std::uint8_t, 16> &bytes() const { return bytes_; }

    // Spelled out rather than <=>: Qt 6.4's moc cannot parse <compare>, and this header reaches
    // classes it processes.
    bool operator==(const Uuid &) const = default;
    bool operator<(const Uuid &other) const { return bytes_ < other.bytes_; }

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace velmora

template <>
struct std::hash<velmora::Uuid> {
    std::size_t operator()(const velmora::Uuid &id) const noexcept
    {
        std::size_t h = 0;
        for (std::uint8_t b : id.bytes()) h = h * 131 + b;
        return h;
    }
};
