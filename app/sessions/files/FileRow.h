// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One entry of a file pane's table, as the list model holds it.
#include <glibmm/object.h>

#include "sessions/sftp/FileItem.h"

namespace brivane {

class FileRow : public Glib::Object {
public:
    static Glib::RefPtr<FileRow> create(FileItem item) {
        return Glib::make_refptr_for_instance<FileRow>(new FileRow(std::move(item)));
    }
    // The row of a list model's C item; null for anything else.
    static const FileRow* of(gconstpointer object) {
        return dynamic_cast<const FileRow*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(object)));
    }

    const FileItem& item() const { return item_; }

private:
    explicit FileRow(FileItem item) : Glib::ObjectBase(typeid(FileRow)), item_(std::move(item)) {}

    FileItem item_;
};

}  // namespace brivane
