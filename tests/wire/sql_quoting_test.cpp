#include "wire/sql_quoting.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;

TEST(SqlQuoting, IdentifiersDoubleBackticks)
{
    EXPECT_EQ(quoteIdentifier("orders"), "`orders`");
    EXPECT_EQ(quoteIdentifier("we`ird"), "`we``ird`");
    EXPECT_EQ(quoteIdentifier("``"), "``````");
    EXPECT_EQ(quoteIdentifier(""), "``");
    EXPECT_EQ(quoteQualifiedName("app", "order`items"), "`app`.`order``items`");
    EXPECT_EQ(quoteQualifiedName("a.b", "c"), "`a.b`.`c`");
}

// A name ending in a backslash must not escape the closing quote under the default SQL mode.
TEST(SqlQuoting, StringLiteralsDoubleBackslashesThenApostrophes)
{
    EXPECT_EQ(quoteStringLiteral("plain"), "'plain'");
    EXPECT_EQ(quoteStringLiteral("it's"), "'it''s'");
    EXPECT_EQ(quoteStringLiteral("ends\\"), "'ends\\\\'");
    EXPECT_EQ(quoteStringLiteral("\\'"), "'\\\\'''");
}

// Every other byte stays as it is, NUL and carriage return included: the server reads them raw
// under every SQL mode. A dump, which a client reads line by line, escapes those two itself.
TEST(SqlQuoting, StringLiteralsLeaveEveryOtherByteAsItIs)
{
    EXPECT_EQ(quoteStringLiteral(std::string("a\0b\r\n\x1A\xC3\xA9", 8)), std::string("'a\0b\r\n\x1A\xC3\xA9'", 10));
}
