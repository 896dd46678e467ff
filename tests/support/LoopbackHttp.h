// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A test's HTTP server on 127.0.0.1: listens on a free port, and says which.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <string>

#include "core/util/GObjectPtr.h"

namespace brivane::test {

// The port `server` now listens on; 0, with a test failure, when it cannot.
inline unsigned listenOnLoopback(SoupServer* server) {
    GError* raw = nullptr;
    if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &raw)) {
        GErrorPtr error(raw);
        ADD_FAILURE() << error->message;
        return 0;
    }
    GSList* uris = soup_server_get_uris(server);
    const unsigned port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port;
}

}  // namespace brivane::test
