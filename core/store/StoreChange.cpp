// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/store/StoreChange.h"

#include <algorithm>

#include "core/rtsz/RtszFile.h"

namespace brivane {

Store::Change::~Change() {
    for (auto& b : before_) {
        // What the failed write did leave on disk (a backup copy, a new mtime) is still true.
        b.saved.backedUp = b.state->backedUp;
        b.saved.lastMtime = b.state->lastMtime;
        *b.state = std::move(b.saved);
    }
}

void Store::Change::touch(DocState& state) {
    if (std::any_of(before_.begin(), before_.end(), [&](const Before& b) { return b.state == &state; })) return;
    Before b{&state, state};
    // Saving changes the parsed foreign file in place, so it is kept as a copy of its own.
    if (b.saved.rtsz) b.saved.rtsz = std::make_shared<RtszFile>(*b.saved.rtsz);
    before_.push_back(std::move(b));
}

void Store::Change::persist(DocState& state) {
    store_.writeFile(state);
    before_.erase(std::remove_if(before_.begin(), before_.end(), [&](const Before& b) { return b.state == &state; }),
                  before_.end());
    written_.push_back(&state);
    store_.afterWrite(state);
}

bool Store::Change::written(const DocState& state) const {
    return std::find(written_.begin(), written_.end(), &state) != written_.end();
}

}  // namespace brivane
