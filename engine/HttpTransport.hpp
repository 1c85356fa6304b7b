#pragma once
// Inside the HTTP client: what engine/HttpRequest.cpp, the half that both builds share, asks of
// the transport that moves the bytes (libcurl in engine/Http.cpp on the desktop, the page's
// fetch() in platform/web/HttpFetch.cpp in the browser). Each transport defines HttpClientCore,
// the client's constructor, StartTransport() and Poll(), and HttpRequest's Start, OnData, Complete
// and Release.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "Http.hpp"

namespace gq {

// Transfers sent and not yet completed.
std::size_t TransfersInFlight(const HttpClientCore& core);
// The requests still alive among the transfers in flight.
std::vector<std::shared_ptr<HttpRequest>> LiveRequests(const HttpClientCore& core);
// Shuts the transport down once every request is done; the client is going.
void CloseTransport(HttpClientCore& core);

// The requests still alive in a table of weak references to the transfers in flight.
template <class Table>
std::vector<std::shared_ptr<HttpRequest>> LiveIn(const Table& active) {
    std::vector<std::shared_ptr<HttpRequest>> live;
    for (auto& entry : active) {
        if (auto request = entry.second.lock()) live.push_back(std::move(request));
    }
    return live;
}

}  // namespace gq
