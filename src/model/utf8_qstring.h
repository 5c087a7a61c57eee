#pragma once

#include <QString>

#include <string_view>

namespace velmora {

// The QString of UTF-8 text from the protocol core (cells, names), without an intermediate copy.
inline QString utf8QString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace velmora
