#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The SQL text as the history records it: every password literal of a statement that carries
// one becomes '<secret>', the way a MySQL server rewrites such statements in its own logs.
// Covered: IDENTIFIED BY '…' (also BY PASSWORD '<hash>'), IDENTIFIED WITH|VIA <plugin>
// BY|AS|USING '…' (with MariaDB's OR alternatives), PASSWORD('…') and OLD_PASSWORD('…'),
// SET PASSWORD [FOR <user>] = '…', REPLACE '<old password>', MASTER_PASSWORD and
// SOURCE_PASSWORD = '…', PASSWORD = '…' in START SLAVE|REPLICA, and PASSWORD '…' in
// CREATE|ALTER SERVER options. Stored hashes count as secrets too: they can be attacked
// offline.
//
// Keywords match in any letter case with any white space or comments between them. Text in
// other string literals, comments and backtick identifiers is never taken for a keyword,
// while the contents of /*! … */ comments are, since the server executes them. Everything
// but the redacted literals stays byte for byte.
std::string redactSecrets(std::string_view sql);

// A server's message about `sql`, as the history records it: every password literal of `sql`
// that the message repeats becomes '<secret>'. A syntax error quotes the statement from the
// token where reading stopped, cut after some 80 characters and wrapped in the message's own
// quotes ("… near 'BOGUS IDENTIFIED BY 'pw'' at line 1"); the password there is caught whether
// the quote holds all of it or cuts it short, and whether the clause naming it lies inside the
// quote or before it. The message's language does not matter: the quoted part runs from its
// first quote to its last. The rest stays byte for byte.
std::string redactSecretsInMessage(std::string_view message, std::string_view sql);

} // namespace velmora
