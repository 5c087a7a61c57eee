#pragma once

namespace velmora {

// Who runs a statement on a profile's session. The editor's session also carries what the program
// runs by itself for the views around it, and a session lost with something the user set up on it
// (an open transaction, autocommit turned off) must be told to the user's next statement, not to
// whichever statement the program happens to send first.
enum class StatementOrigin {
    program, // a listing, a page's refresh, a guard's question: none of the user's typing
    user,    // the user's own statement, run from the editor
};

} // namespace velmora
