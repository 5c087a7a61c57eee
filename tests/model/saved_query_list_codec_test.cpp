/*
 * Checks the JSON form of the saved-query list. Encoding gives a compact array of objects keyed
 * id, name and sql. Decoding gives back any text exactly, accepts extra keys, any key order and a
 * lower-case id, and fails as a whole on any malformed element or top-level shape. element()
 * builds the one reference object, and its optional byte substitution makes each broken variant
 * from it.
 */
#include "model/saved_query_list_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

namespace {

// The same id text that element() holds, in the upper case the encoder writes.
const char *const queryId = "9E8D7C6B-5A49-4382-B716-0F1E2D3C4B5A";

QByteArray element(const QByteArray &replace = {}, const QByteArray &with = {})
{
    QByteArray object = R"({"id":"9E8D7C6B-5A49-4382-B716-0F1E2D3C4B5A","name":"Top customers","sql":"SELECT 1;\n"})";
    // QByteArray::replace changes every occurrence, so each pattern used below appears in the
    // object exactly once.
    if (!replace.isEmpty()) object.replace(replace, with);
    return object;
}

} // namespace

TEST(SavedQueryListCodec, WritesCompactJson)
{
    const std::vector<SavedSQLQuery> queries = {{*Uuid::parse(queryId), "Top customers", "SELECT 1;\n"}};
    // A byte-for-byte match: no whitespace, keys in the order id, name, sql, and the newline
    // escaped as \n.
    EXPECT_EQ(encodeSavedQueryList(queries), "[" + element() + "]");
}

TEST(SavedQueryListCodec, RoundTrips)
{
    struct Case {
        const char *name;
        std::vector<SavedSQLQuery> queries;
    };
    const Case cases[] = {
        {"empty list", {}},
        {"newest first", {{Uuid::random(), "b", "SELECT 2"}, {Uuid::random(), "a", "SELECT 1"}}},
        {"same name twice", {{Uuid::random(), "x", "SELECT 1"}, {Uuid::random(), "x", "SELECT 1"}}},
        {"text kept verbatim",
         {{Uuid::random(), "\xe6\x97\xa5\xe6\x9c\xac", "\n  SELECT '\\'' AS \"q\" -- \xf0\x9f\x98\x80\r\n\t"}}},
        {"control characters", {{Uuid::random(), std::string("\x01\x1f\0", 3), "\x7f"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = encodeSavedQueryList(c.queries);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(decodeSavedQueryList(*bytes), c.queries);
    }
}

TEST(SavedQueryListCodec, ReadsExtraKeysAndAnyKeyOrder)
{
    const SavedSQLQuery expected{*Uuid::parse(queryId), "Top customers", "SELECT 1;\n"};
    for (const QByteArray &json : {
             "[" + element() + "]",
             QByteArray(R"([{"sql":"SELECT 1;\n","extra":[1,{}],"id":"9e8d7c6b-5a49-4382-b716-0f1e2d3c4b5a","name":"Top customers"}])"),
         }) {
        SCOPED_TRACE(json.constData());
        const auto decoded = decodeSavedQueryList(json);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, std::vector<SavedSQLQuery>{expected});
    }
}

TEST(SavedQueryListCodec, OneBadElementLosesTheWholeList)
{
    struct Case {
        const char *name;
        QByteArray json;
    };
    const Case cases[] = {
        {"empty bytes", ""},
        {"an object", element()},
        {"element not an object", "[\"SELECT 1\"]"},
        {"missing id", "[" + element("\"id\":", "\"uuid\":") + "]"},
        {"missing name", "[" + element("\"name\":", "\"title\":") + "]"},
        {"missing sql", "[" + element("\"sql\":", "\"text\":") + "]"},
        {"numeric identifier", "[" + element("\"9E8D7C6B-5A49-4382-B716-0F1E2D3C4B5A\"", "42") + "]"},
        {"identifier without hyphens", "[" + element("9E8D7C6B-5A49-4382-B716-0F1E2D3C4B5A", "9E8D7C6B5A494382B7160F1E2D3C4B5A") + "]"},
        {"null sql", "[" + element("\"SELECT 1;\\n\"", "null") + "]"},
        {"good then bad", "[" + element() + "," + element("\"sql\":", "\"text\":") + "]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeSavedQueryList(c.json).has_value());
    }
}
