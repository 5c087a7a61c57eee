// What the connection editor changed of a profile, applied to the profile as it is stored by the
// time it is saved: the fields the user changed come from the editor, the others stay as stored.
#include "model/profile_edit.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;

namespace {

TEST(ProfileEdit, TakesOnlyTheFieldsTheUserChanged)
{
    ConnectionProfile opened;
    opened.name = "B-prof";
    opened.host = "db.local";
    opened.port = 3307;
    opened.username = "app";
    opened.database = "shop";
    // Another window renamed it and moved its default schema meanwhile.
    ConnectionProfile stored = opened;
    stored.name = "B-renamed-N";
    stored.database = "crm";

    struct Case {
        const char *name;
        std::function<void(ConnectionProfile &)> edit;
        std::function<void(ConnectionProfile &)> expected; // applied to `stored`
    };
    const Case cases[] = {
        {"nothing changed", [](ConnectionProfile &) {}, [](ConnectionProfile &) {}},
        {"the host", [](ConnectionProfile &p) { p.host = "replica.local"; },
         [](ConnectionProfile &p) { p.host = "replica.local"; }},
        {"the port", [](ConnectionProfile &p) { p.port = 3310; }, [](ConnectionProfile &p) { p.port = 3310; }},
        {"the user", [](ConnectionProfile &p) { p.username = "deploy"; },
         [](ConnectionProfile &p) { p.username = "deploy"; }},
        {"the name, which the other window changed too", [](ConnectionProfile &p) { p.name = "B-renamed-O"; },
         [](ConnectionProfile &p) { p.name = "B-renamed-O"; }},
        {"the schema emptied", [](ConnectionProfile &p) { p.database.clear(); },
         [](ConnectionProfile &p) { p.database.clear(); }},
        {"changed and changed back", [](ConnectionProfile &p) { p.host = "db.local"; }, [](ConnectionProfile &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProfileEdit edit{opened, opened};
        c.edit(edit.edited);
        ConnectionProfile expected = stored;
        c.expected(expected);
        EXPECT_EQ(edit.appliedTo(stored), expected);
    }
}

TEST(ProfileEdit, ANewProfileIsTakenWhole)
{
    ConnectionProfile made;
    made.name = "New Connection";
    ConnectionProfile other;
    other.name = "Other";
    struct Case {
        const char *name;
        ProfileEdit edit;
        ConnectionProfile stored;
    };
    ConnectionProfile sameID = made;
    sameID.name = "Stored meanwhile";
    const Case cases[] = {
        {"made by New Connection", {std::nullopt, made}, sameID},
        {"opened for another profile", {other, made}, sameID},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.edit.appliedTo(c.stored), made);
    }
}

} // namespace
