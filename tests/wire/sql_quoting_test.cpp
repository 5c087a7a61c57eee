#include "wire/sql_quoting.h"

#include <gtest/gtest.h>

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
