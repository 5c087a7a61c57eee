// The protocol core's table of texts: how its entries are filled in, and how a text is told to
// belong to an entry (the fuzz targets rely on that to accept only defined errors).

#include "wire/mysql_wire_connection.h"
#include "wire/wire_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Holds an entry, the detail handed to wireError, and the full message expected from them.
struct FilledCase {
    const char *name;
    WireMessage id;
    std::string detail;
    std::string text;
};

TEST(WireMessagesTest, EntriesAreFilledIn)
{
    // Bounds read as whole units with the plural only above one (10s gives "10 seconds", 1s gives
    // "1 second") and drop to milliseconds below a second. The opening timeout is expected to read
    // as 10 seconds, and SystemError shows the detail alone.
    const FilledCase cases[] = {
        {"a fixed text", WireMessage::MalformedPacket, "", "Malformed MySQL packet"},
        {"the server's words after the prefix", WireMessage::ServerError, "#42000Syntax",
         "MySQL error: #42000Syntax"},
        {"an ERR without text", WireMessage::ServerError, "", "MySQL error: "},
        {"a name inside the text", WireMessage::UnsupportedPlugin, "dialog",
         "Authentication plugin dialog is not yet supported"},
        {"a status byte", WireMessage::UnsupportedSha2Status, "5", "Unsupported caching_sha2_password response: 5"},
        {"the program's opening bound", WireMessage::NoAnswerGreeting,
         describeBound(MySQLWireConnection::openingTimeout),
         "No answer from the MySQL server within 10 seconds while waiting for its greeting"},
        {"connecting", WireMessage::NoAnswerConnecting, describeBound(10s),
         "No answer from the MySQL server within 10 seconds while connecting"},
        {"logging in, one second", WireMessage::NoAnswerLogin, describeBound(1s),
         "No answer from the MySQL server within 1 second while logging in"},
        {"a bound below a second", WireMessage::NoAnswerLogin, describeBound(250ms),
         "No answer from the MySQL server within 250 milliseconds while logging in"},
        {"the system's words alone", WireMessage::SystemError, "Connection refused", "Connection refused"},
    };
    for (const FilledCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case expects the connection to be marked as not intact.
        const MySQLWireError error = wireError(c.id, c.detail);
        EXPECT_EQ(error.message, c.text);
        EXPECT_FALSE(error.connectionIntact);
        // A filled-in text must be recognised again by its own entry, which ties how messages are
        // built to how they are matched.
        EXPECT_TRUE(isWireMessage(wireMessage(c.id), c.text));
    }
}

// Pairs a text with an entry and says whether the text should be taken as that entry's message.
struct MatchCase {
    const char *name;
    WireMessage id;
    std::string text;
    bool belongs;
};

TEST(WireMessagesTest, TextsAreToldApartByTheirFixedPartsAndDetail)
{
    // Fixed parts must match exactly with nothing after them. A plugin name may be empty. A status
    // must be decimal from 0 to 255, present, and without a leading zero. A bound needs its unit,
    // and the fixed words around it keep one wait's text from matching another's.
    const MatchCase cases[] = {
        {"exact", WireMessage::FieldTooLarge, "Field too large", true},
        {"exact, with more after it", WireMessage::FieldTooLarge, "Field too large!", false},
        {"plugin name may be anything", WireMessage::UnsupportedPlugin, "Authentication plugin  is not yet supported",
         true},
        {"plugin text without its end", WireMessage::UnsupportedPlugin, "Authentication plugin dialog", false},
        {"status 255", WireMessage::UnsupportedSha2Status, "Unsupported caching_sha2_password response: 255", true},
        {"status 256", WireMessage::UnsupportedSha2Status, "Unsupported caching_sha2_password response: 256", false},
        {"status with a leading zero", WireMessage::UnsupportedSha2Status,
         "Unsupported caching_sha2_password response: 05", false},
        {"status missing", WireMessage::UnsupportedSha2Status, "Unsupported caching_sha2_password response: ", false},
        {"bound in seconds", WireMessage::NoAnswerConnecting,
         "No answer from the MySQL server within 10 seconds while connecting", true},
        {"bound without a unit", WireMessage::NoAnswerConnecting,
         "No answer from the MySQL server within 10 while connecting", false},
        {"another wait's text", WireMessage::NoAnswerConnecting,
         "No answer from the MySQL server within 10 seconds while logging in", false},
    };
    for (const MatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isWireMessage(wireMessage(c.id), c.text), c.belongs);
    }
}

TEST(WireMessagesTest, EveryEntryHasATextOfItsOwnAndAnOperation)
{
    // Texts seen so far, used to spot duplicates across entries.
    std::set<std::string_view> texts;
    for (const WireMessageEntry &entry : wireMessages()) {
        SCOPED_TRACE(std::string(entry.text));
        EXPECT_FALSE(entry.text.empty());
        // A zero here would mean the entry names no operation that raises it.
        EXPECT_NE(entry.raisedBy, 0u);
        // insert returns false when the same text was already seen, which marks two entries
        // sharing one text.
        EXPECT_TRUE(texts.insert(entry.text).second);
    }
}

} // namespace
} // namespace velmora
