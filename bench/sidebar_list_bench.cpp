// SPDX-License-Identifier: GPL-3.0-or-later
// Time to rebuild the sidebar's list model after one rename, with 10,000 connections in the
// built-in workspace and every row shown: the rows built from the model (SidebarItems) and
// handed to the list (SidebarListModel), which updates what changed. Two renames: one that keeps
// the row in place and one that moves it 5,000 rows down. Goal: 4 ms, a quarter of a 60 Hz frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/views/SidebarItems.h"
#include "app/views/SidebarListModel.h"
#include "bench/BenchModel.h"

using namespace brivane;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kConnections = 10000;
constexpr double kGoalMs = 4.0;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Timing {
    std::vector<double> refresh, rows, list;
};

// Renames connection `index` to each name in turn and times the steps of every rebuild.
Timing renames(AppModel& model, SidebarListModel& list, std::size_t index, const std::vector<std::string>& names) {
    Timing timing;
    for (int run = 0; run < 40; ++run) {
        model.store.local()->connections[index].name = names[static_cast<std::size_t>(run) % names.size()];
        const auto start = Clock::now();
        model.refresh();
        const auto refreshed = Clock::now();
        std::vector<SidebarItem> items = SidebarItems::build(model);
        const auto built = Clock::now();
        list.update(std::move(items));
        const auto updated = Clock::now();
        timing.refresh.push_back(ms(refreshed - start));
        timing.rows.push_back(ms(built - refreshed));
        timing.list.push_back(ms(updated - built));
    }
    return timing;
}

void report(const char* what, const Timing& t) {
    std::vector<double> rebuild;
    for (std::size_t i = 0; i < t.rows.size(); ++i) rebuild.push_back(t.rows[i] + t.list[i]);
    std::printf("%s: rows %.2f ms + list %.2f ms = list model rebuilt in %.2f ms median (goal %.1f ms, ratio %.2f); "
                "with the model's refresh %.2f ms\n",
                what, median(t.rows), median(t.list), median(rebuild), kGoalMs, median(rebuild) / kGoalMs,
                median(rebuild) + median(t.refresh));
}

}  // namespace

int main() {
    bench::BenchModel bench;
    AppModel& model = bench.model();

    DocState& local = *model.store.local();
    for (int i = 0; i < kConnections; ++i) {
        Conn c;
        c.docId = kLocalDocId;
        c.name = "server-" + std::to_string(i);
        c.proto = i % 2 ? Proto::ssh : Proto::rdp;
        c.host = "10.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
        c.favorite = i % 500 == 0;
        local.connections.push_back(c);
    }
    model.refresh();
    model.expanded.insert("doc:local");

    SidebarListModel list;
    const auto first = Clock::now();
    list.update(SidebarItems::build(model));
    std::printf("sidebar: %d connections in the built-in workspace, %zu rows; first fill %.2f ms\n", kConnections,
                list.size(), ms(Clock::now() - first));

    // Natural order: "server-5000" stays between 4999 and 5001 as "server-5000a", and moves to the
    // end of the list as "server-99999".
    report("rename in place", renames(model, list, 5000, {"server-5000a", "server-5000"}));
    report("rename that moves 5,000 rows", renames(model, list, 5000, {"server-99999", "server-5000"}));

    return 0;
}
