/*
 * Turns a host and port into a list of TCP addresses. It first asks the resolver with
 * AI_NUMERICHOST, so a literal address resolves without any query. Only when that reports
 * EAI_NONAME does it run a full lookup on a detached thread. The waiting thread and the lookup
 * thread share a PendingLookup through a shared_ptr, so whichever finishes last frees it. The
 * finished list goes to the caller as an AddressList, whose deleter calls freeaddrinfo.
 */
#include "wire/host_lookup.h"

#include "wire/wire_messages.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora {
namespace {

struct LookupResult {
    int status = 0;
    // Holds errno as it was right after getaddrinfo. It only means something for EAI_SYSTEM, and
    // later calls may overwrite it.
    int savedErrno = 0;
    addrinfo *found = nullptr;
};

LookupResult getAddresses(const std::string &host, const std::string &service, int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The service is always a decimal port string, so AI_NUMERICSERV is set. `flags` adds
    // AI_NUMERICHOST for the first attempt.
    hints.ai_flags = AI_NUMERICSERV | flags;
    LookupResult result;
    result.status = getaddrinfo(host.c_str(), service.c_str(), &hints, &result.found);
    result.savedErrno = errno;
    return result;
}

// What the lookup thread and the connecting thread share; whichever lets go last frees it.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
    LookupResult result;
};

LookupResult lookUpBefore(const std::string &host, const std::string &service, const WaitLimit &limit)
{
    auto pending = std::make_shared<PendingLookup>();
    try {
        // The lambda keeps its own copies of the host and service, because a late lookup can
        // finish after the caller's strings are gone.
        std::thread([pending, host, service] {
            LookupResult result = getAddresses(host, service, 0);
            std::lock_guard lock(pending->mutex);
            // Once the waiter has given up it never reads the result, so the thread frees the list
            // itself.
            if (pending->abandoned) {
                if (result.found != nullptr) freeaddrinfo(result.found);
                return;
            }
            pending->result = result;
            pending->done = true;
            pending->finished.notify_one();
        }).detach();
    } catch (const std::system_error &error) {
        throw wireError(WireMessage::SystemError, error.code().message());
    }
    std::unique_lock lock(pending->mutex);
    if (!pending->finished.wait_until(lock, limit.deadline, [&] { return pending->done; })) {
        // This is set under the mutex while `done` is still false, so the lookup thread has not
        // stored anything yet and will free its own list.
        pending->abandoned = true;
        throw limit.error();
    }
    return pending->result;
}

} // namespace

void AddressListDeleter::operator()(addrinfo *list) const
{
    freeaddrinfo(list);
}

AddressList lookUpHost(const std::string &host, std::uint16_t port, const WaitLimit &limit)
{
    const std::string service = std::to_string(port);
    LookupResult result = getAddresses(host, service, AI_NUMERICHOST);
    // EAI_NONAME from the numeric attempt means the host is not a literal address, so it is looked
    // up as a name.
    if (result.status == EAI_NONAME) result = lookUpBefore(host, service, limit);
    if (result.status != 0) {
        const std::string reason =
            result.status == EAI_SYSTEM ? std::strerror(result.savedErrno) : gai_strerror(result.status);
        throw wireError(WireMessage::SystemError, reason);
    }
    return AddressList(result.found);
}

} // namespace velmora
