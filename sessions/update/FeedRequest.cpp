// SPDX-License-Identifier: GPL-3.0-or-later
#include "sessions/update/FeedRequest.h"

namespace brivane {
namespace {

struct Pending {
    GObjectPtr<SoupMessage> message;
    std::weak_ptr<int> alive;
    std::function<void(FeedRequest::Answer)> done;
};

}  // namespace

FeedRequest::FeedRequest(std::chrono::seconds timeout)
    : session_(adopt(soup_session_new_with_options("timeout", static_cast<guint>(timeout.count()), nullptr))),
      cancellable_(adopt(g_cancellable_new())) {}

FeedRequest::~FeedRequest() { g_cancellable_cancel(cancellable_.get()); }

void FeedRequest::get(const std::string& url, const Headers& headers, std::function<void(Answer)> done) {
    SoupMessage* message = soup_message_new("GET", url.c_str());
    if (!message) {
        done(Answer{false, 0, {}, "The address of the release information isn't valid."});
        return;
    }
    SoupMessageHeaders* request = soup_message_get_request_headers(message);
    for (const auto& [name, value] : headers) soup_message_headers_replace(request, name.c_str(), value.c_str());
    auto* waiting = new Pending{adopt(message), alive_, std::move(done)};
    soup_session_send_and_read_async(
        session_.get(), message, G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            GBytes* bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
            GErrorPtr owned(error);
            if (pending->alive.expired()) {  // we are gone
                if (bytes) g_bytes_unref(bytes);
                return;
            }
            Answer answer;
            if (bytes) {
                answer.arrived = true;
                answer.status = soup_message_get_status(pending->message.get());
                gsize size = 0;
                const auto* content = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                answer.body.assign(content ? content : "", size);
                g_bytes_unref(bytes);
            } else {
                answer.error = error ? error->message : "The request failed.";
            }
            pending->done(std::move(answer));
        },
        waiting);
}

}  // namespace brivane
