// SPDX-License-Identifier: GPL-3.0-or-later
// Time of one sidebar refresh: the model's refresh (records copied from the store, secret flags,
// selection and connected checks) plus the visible rows of the workspace tree, for a built-in
// workspace of 10,000 connections (half of them linked to one of 200 library credentials) in 500
// folders with 200 folders expanded. Goal: 2 ms, an eighth of a 60 Hz frame.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/BenchModel.h"
#include "core/crypto/DocCrypto.h"

using namespace brivane;

namespace {

constexpr int kConnections = 10000;
constexpr int kTopFolders = 100;
constexpr int kSubfolders = 4;  // below each top folder: 500 folders in all
constexpr double kGoalMs = 2.0;

void fill(AppModel& model) {
    DocState& local = *model.store.local();
    std::vector<std::string> folderIds;
    for (int t = 0; t < kTopFolders; ++t) {
        Folder top;
        top.docId = kLocalDocId;
        top.name = "Site " + std::to_string(t);
        local.folders.push_back(top);
        folderIds.push_back(top.id);
        for (int s = 0; s < kSubfolders; ++s) {
            Folder sub;
            sub.docId = kLocalDocId;
            sub.name = "Rack " + std::to_string(s);
            sub.parentId = top.id;
            local.folders.push_back(sub);
            folderIds.push_back(sub.id);
        }
    }
    std::vector<std::string> credentialIds;
    for (int i = 0; i < 200; ++i) {
        Cred k;
        k.docId = kLocalDocId;
        k.name = "Login " + std::to_string(i);
        local.credentials.push_back(k);
        credentialIds.push_back(k.id);
    }
    for (int i = 0; i < kConnections; ++i) {
        Conn c;
        c.docId = kLocalDocId;
        c.name = "server-" + std::to_string(kConnections - i);
        c.folderId = folderIds[static_cast<std::size_t>(i) % folderIds.size()];
        c.proto = i % 2 ? Proto::ssh : Proto::rdp;
        c.host = "10.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
        c.username = "admin";
        if (i % 2) c.credentialId = credentialIds[static_cast<std::size_t>(i) % credentialIds.size()];
        local.connections.push_back(c);
    }
    model.refresh();
    // Every top folder and one rack of each open: 200 folders expanded.
    model.expanded = {"doc:local"};
    for (std::size_t f = 0; f < folderIds.size(); f += kSubfolders + 1) {
        model.expanded.insert(folderIds[f]);
        model.expanded.insert(folderIds[f + 1]);
    }
    model.selection = local.connections[kConnections / 2].id;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    bench::BenchModel bench;
    AppModel& model = bench.model();
    fill(model);

    std::vector<double> refreshes, trees, totals;
    std::size_t rowCount = 0;
    for (int run = 0; run < 60; ++run) {
        const auto start = std::chrono::steady_clock::now();
        model.refresh();
        const auto refreshed = std::chrono::steady_clock::now();
        const std::vector<SidebarRow> rows = model.visibleRows();
        const auto done = std::chrono::steady_clock::now();
        rowCount = rows.size();
        refreshes.push_back(std::chrono::duration<double, std::milli>(refreshed - start).count());
        trees.push_back(std::chrono::duration<double, std::milli>(done - refreshed).count());
        totals.push_back(std::chrono::duration<double, std::milli>(done - start).count());
    }
    std::printf("sidebar: %d connections, %zu folders, %zu expanded, %zu visible rows\n", kConnections,
                model.folders.size(), model.expanded.size() - 1, rowCount);
    std::printf("refresh (records, secret flags, selection, connected): %.2f ms median\n", median(refreshes));
    std::printf("visible rows of the tree: %.2f ms median\n", median(trees));
    std::printf("sidebar refresh: %.2f ms median, %.2f ms best (goal %.1f ms, ratio %.2f)\n", median(totals),
                *std::min_element(totals.begin(), totals.end()), kGoalMs, median(totals) / kGoalMs);
    return 0;
}
