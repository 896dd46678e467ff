// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Owns one reference to a GObject-derived C instance; GError and g_free'd strings likewise.
#include <glib-object.h>

#include <memory>

namespace brivane {

struct GObjectUnref {
    void operator()(gpointer p) const noexcept {
        if (p) g_object_unref(p);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// "Transfer full" results: the reference is already ours.
template <typename T> GObjectPtr<T> adopt(T* p) { return GObjectPtr<T>(p); }
// Borrowed or floating instances: take a reference of our own (claiming a floating one).
template <typename T> GObjectPtr<T> retain(T* p) {
    return GObjectPtr<T>(p ? static_cast<T*>(g_object_ref_sink(p)) : nullptr);
}

struct GErrorFree {
    void operator()(GError* e) const noexcept {
        if (e) g_error_free(e);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace brivane
