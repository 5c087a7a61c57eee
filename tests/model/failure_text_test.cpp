// The one text a failure shows to the user: the system's own words, unchanged.
#include "model/failure_text.h"

#include "support/qstring_printer.h"
#include "wire/wire_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velmora;

// Each kind of thrown object reaches failureText through an exception_ptr: a MySQLWireError or a
// std::runtime_error shows its own message, with UTF-8 bytes decoded (the "caf\xc3\xa9" case shows
// "café"), while a thrown int or an empty pointer shows "Unknown error".
TEST(FailureText, AnExceptionShowsItsOwnMessage)
{
    struct Case {
        const char *name;
        std::exception_ptr failure;
        QString expected;
    };
    const Case cases[] = {
        {"wire error", std::make_exception_ptr(MySQLWireError("MySQL error: #42S02Table 't' doesn't exist")),
         "MySQL error: #42S02Table 't' doesn't exist"},
        {"wire error after a refusal", std::make_exception_ptr(MySQLWireError("Connection closed", true)),
         "Connection closed"},
        {"other exception", std::make_exception_ptr(std::runtime_error("caf\xc3\xa9 closed")), "caf\u00e9 closed"},
        {"not an exception", std::make_exception_ptr(42), "Unknown error"},
        {"nothing", std::exception_ptr(), "Unknown error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureText(c.failure), c.expected);
    }
}

// A WriteResult shows its reason unchanged. A failure with an empty reason still shows "Unknown
// error", and a success shows empty text, so empty text means nothing went wrong.
TEST(FailureText, AWriteShowsTheSystemsReason)
{
    struct Case {
        const char *name;
        WriteResult result;
        QString expected;
    };
    const Case cases[] = {
        {"failure", WriteResult::failure("No space left on device"), "No space left on device"},
        {"failure without a reason", WriteResult::failure({}), "Unknown error"},
        {"success", WriteResult::success(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureText(c.result), c.expected);
    }
}
