#pragma once

namespace velmora {

// White space as the server reads SQL text: space, tab, LF, VT, FF and CR, and nothing else. A
// no-break space, a line or paragraph separator or any other character beyond ASCII is part of
// a name to the server, so it is never trimmed off a statement nor taken to separate words.
constexpr bool isSqlWhiteSpace(char32_t c)
{
    return c == U' ' || (c >= U'\t' && c <= U'\r');
}

} // namespace velmora
