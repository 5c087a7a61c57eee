#pragma once

namespace velmora {

// White space as the server reads SQL text: space, tab, LF, VT, FF and CR, and nothing else. A
// no-break space, a line or paragraph separator or any other character beyond ASCII is part of
// a name to the server, so it is never trimmed off a statement nor taken to separate words.
constexpr bool isSqlWhiteSpace(char32_t c)
{
    return c == U' ' || (c >= U'\t' && c <= U'\r');
}

// Whether the character after "--" lets the two dashes open a comment: the server wants a space
// or an ASCII control character there (NUL to US, and DEL), or the end of the text. A tab and a
// carriage return do; a no-break space does not.
constexpr bool opensDashComment(char32_t after)
{
    return after <= U' ' || after == 0x7F;
}

} // namespace velmora
