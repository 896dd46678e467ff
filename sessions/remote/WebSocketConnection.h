// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One browser connection of the relay, on the relay's GMainContext: the opening handshake, then
// binary messages both ways. What the page sends is handed on piece by piece as it arrives;
// what we send is written at once when the socket takes it and queued otherwise, and the owner
// reads `queued()` to stop feeding a slow page. A close we start goes out after everything
// queued before it, so the page receives the last byte. Handlers may destroy the connection.
//
//   auto ws = WebSocketConnection::make(context, fd, handlers);   // fd: accepted, non-blocking
//   ws->send(bytes);
//   ws->sendClose();
#include <glib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sessions/remote/FdWatch.h"
#include "sessions/remote/SendQueue.h"
#include "sessions/remote/WebSocketFrameReader.h"

namespace brivane {

class WebSocketConnection : public std::enable_shared_from_this<WebSocketConnection> {
public:

    struct Decision {
        int status = 403;                     // 101 accepts; 400, 403 or 426 refuses
        std::optional<std::string> protocol;  // the subprotocol chosen, when accepted
    };
    struct Handlers {
        // The offered subprotocols, untrimmed, in order.
        std::function<Decision(const std::vector<std::string>& protocols)> decide;
        std::function<void()> opened;
        std::function<void(std::span<const std::uint8_t>)> data;
        // The connection is over (refused, closed by either side, or failed); called once.
        std::function<void(const std::string& why)> ended;
        // Everything queued has gone out.
        std::function<void()> drained;
    };

    static std::shared_ptr<WebSocketConnection> make(GMainContext* context, int fd, Handlers handlers);
    ~WebSocketConnection();
    WebSocketConnection(const WebSocketConnection&) = delete;
    WebSocketConnection& operator=(const WebSocketConnection&) = delete;

    // One binary message. Ignored once a close has been queued or the connection has ended.
    void send(std::span<const std::uint8_t> payload);
    // A close frame without payload, after everything queued; the socket closes once the page
    // answers or hangs up.
    void sendClose();
    // Closes the socket now, without a close frame; `ended` is not called.
    void cancel();
    void setReading(bool reading);
    std::size_t queued() const { return output_.bytes(); }
    bool open() const { return state_ == State::Open; }

private:
    enum class State { Handshake, Refusing, Open, Closing, Done };
    class Reader;

    WebSocketConnection(GMainContext* context, int fd, Handlers handlers);
    void ready(GIOCondition condition);
    void readHandshake();
    void readFrames();
    void queueFrame(std::uint8_t opcode, std::span<const std::uint8_t> payload);
    void queueRaw(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body);
    bool flush();
    void finishIfFlushed();
    void end(const std::string& why);
    void updateWatch();

    GMainContext* context_;
    int fd_;
    Handlers handlers_;
    std::unique_ptr<FdWatch> watch_;
    State state_ = State::Handshake;
    std::string head_;
    WebSocketFrameReader reader_;
    std::vector<std::uint8_t> input_;
    SendQueue output_;
    bool reading_ = true;
    bool closeQueued_ = false;  // no more frames after our close (or our answer to the page's)
    bool peerClosed_ = false;   // the page's close frame arrived, or it hung up
    std::string endReason_;
};

}  // namespace brivane
