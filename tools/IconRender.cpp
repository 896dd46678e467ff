// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the application's scalable icon to a PNG of one size, with the same SVG loader GTK
// uses at run time, so the picture is the one GTK would draw. The window's first frame then
// decodes a small PNG instead of rendering the SVG.
//   brivane_icon_render <icon.svg> <out.png> <pixels>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <icon.svg> <out.png> <pixels>\n", argv[0]);
        return 2;
    }
    const int pixels = std::atoi(argv[3]);
    if (pixels <= 0) {
        std::fprintf(stderr, "%s: not a size\n", argv[3]);
        return 2;
    }
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file_at_size(argv[1], pixels, pixels, &error);
    if (picture && gdk_pixbuf_save(picture, argv[2], "png", &error, nullptr)) {
        g_object_unref(picture);
        return 0;
    }
    std::fprintf(stderr, "%s: %s\n", argv[1], error ? error->message : "not rendered");
    if (error) g_error_free(error);
    if (picture) g_object_unref(picture);
    return 1;
}
