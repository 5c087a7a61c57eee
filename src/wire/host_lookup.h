#pragma once

#include "wire/mysql_wire_connection.h"

#include <netdb.h>

#include <cstdint>
#include <memory>
#include <string>

namespace velmora {

struct AddressListDeleter {
    void operator()(addrinfo *list) const;
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// The TCP addresses of `host` (exactly as given) and `port`, in the resolver's order. A numeric
// address is taken at once; a name is looked up on a thread of its own, so a resolver that never
// answers costs at most the time left before the limit's deadline. Failures are MySQLWireErrors
// with the resolver's description, or the limit's own error.
AddressList lookUpHost(const std::string &host, std::uint16_t port, const WaitLimit &limit);

} // namespace velmora
