// What is trimmed off a statement before it is sent, and what counts as nothing to send: only the
// server's white space, so that a no-break space or a line separator that ends a name stays.
#include "model/statement_text.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Only ASCII blanks (space, tab, LF, VT, FF, CR) are trimmed, plus at most one final semicolon
// with the blanks around it. No-break spaces, Unicode separators, U+0085 and combining marks stay,
// because the server reads them as part of a name.
TEST(StatementTextTest, TrimsOnlyTheServersWhiteSpace)
{
    struct Case {
        const char *name;
        const char16_t *text;
        const char16_t *trimmed;
    };
    // Example: "  SELECT 1 ;\r\n" loses the CR LF, then the semicolon, then the space before it,
    // giving "SELECT 1". A no-break space after a semicolon is not trimmed, so that semicolon is
    // not final and stays too.
    const Case cases[] = {
        {"nothing to trim", u"SELECT 1", u"SELECT 1"},
        {"every ASCII blank at both ends", u" \t\n\v\f\rSELECT 1 \t\n\v\f\r", u"SELECT 1"},
        {"one final semicolon and the blanks around it", u"  SELECT 1 ;\r\n", u"SELECT 1"},
        {"only one semicolon goes", u"SELECT 1;;", u"SELECT 1;"},
        {"a semicolon inside stays", u"SELECT 1; SELECT 2", u"SELECT 1; SELECT 2"},
        {"a no-break space ending a name", u"CREATE VIEW v AS SELECT 1 AS c\u00A0;\n",
         u"CREATE VIEW v AS SELECT 1 AS c\u00A0"},
        {"a no-break space after the semicolon keeps it", u"SELECT 1;\u00A0", u"SELECT 1;\u00A0"},
        {"a line separator and a paragraph separator", u"\u2028SELECT c\u2029", u"\u2028SELECT c\u2029"},
        {"an ideographic space and U+0085", u"\u3000SELECT c\u0085", u"\u3000SELECT c\u0085"},
        {"a mark after the last letter", u"SELECT c\u0301 ", u"SELECT c\u0301"},
        {"blank", u" \n\t ", u""},
        {"a semicolon alone", u" ; ", u""},
        {"empty", u"", u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The char16_t literals go through fromUtf16, so each non-ASCII character reaches the
        // function unchanged.
        EXPECT_EQ(trimmedStatement(QString::fromUtf16(c.text)), QString::fromUtf16(c.trimmed));
    }
}

// Blank is narrower than trimming to nothing. " ; " trims to an empty string, yet a lone semicolon
// is not blank. Any Unicode space also makes the text non-blank.
TEST(StatementTextTest, BlankMeansOnlyTheServersWhiteSpace)
{
    struct Case {
        const char *name;
        const char16_t *text;
        bool blank;
    };
    const Case cases[] = {
        {"empty", u"", true},
        {"ASCII blanks and line breaks", u" \t\n\v\f\r\r\n", true},
        {"a statement", u"  SELECT 1  ", false},
        {"a no-break space", u"\u00A0", false},
        {"a line separator", u"\n\u2028\n", false},
        {"an ideographic space", u"\u3000", false},
        {"a semicolon", u";", false},
    };
    // Each case is named by SCOPED_TRACE, so a failure reports which text it came from.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isBlankStatement(QString::fromUtf16(c.text)), c.blank);
    }
}

} // namespace
