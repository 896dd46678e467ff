// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One store operation's changes to open workspaces. A workspace is touched before it changes;
// when the operation ends without its file having been written since (a failure), it gets back
// everything it held, so memory never shows what its file does not.
//
//   Change change(*this);
//   change.touch(doc);
//   doc.connections.push_back(conn);
//   change.persist(doc);   // throws: doc is as it was, unless its file was written
#include <vector>

#include "core/store/Store.h"

namespace brivane {

class Store::Change {
public:
    explicit Change(Store& store) : store_(store) {}
    ~Change();
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    void touch(DocState& state);
    // Writes the workspace. Once its file holds the change, the change stays, even when what
    // follows the file (the vault, a side file) fails.
    void persist(DocState& state);
    // Whether the workspace's file was written during this change.
    bool written(const DocState& state) const;

private:
    struct Before {
        DocState* state;
        DocState saved;
    };
    Store& store_;
    std::vector<Before> before_;
    std::vector<const DocState*> written_;
};

}  // namespace brivane
