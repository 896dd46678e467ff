// SPDX-License-Identifier: GPL-3.0-or-later
// Time from collapsing, then expanding, a folder of 2,000 connections (as the chevron does: the
// model's toggle) to the painted frame of the main window that shows it, against one frame at
// 60 Hz. The workspace also holds 20 more folders of 100 connections below it, so that rows
// come into view when the big folder closes. Needs a display:
//   bash tests/app/display-run.sh build/bench/folder_toggle_bench [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/BenchRun.h"
#include "bench/BenchWindow.h"

using namespace brivane;

namespace {

constexpr int kChildren = 2000;
constexpr int kRounds = 15;
constexpr double kFrameMs = 1000.0 / 60;


Folder folder(const std::string& name) {
    Folder f;
    f.docId = kLocalDocId;
    f.name = name;
    return f;
}

void addConnections(DocState& local, const Folder& in, int count, int from) {
    for (int i = 0; i < count; ++i) {
        Conn c;
        c.docId = kLocalDocId;
        c.name = "server-" + std::to_string(from + i);
        c.folderId = in.id;
        c.proto = i % 2 ? Proto::ssh : Proto::rdp;
        c.host = "10.0." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
        c.favorite = (from + i) % 400 == 0;
        local.connections.push_back(c);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::displayRounds(argc, argv, kRounds);
    bench::BenchWindow::initDisplay();
    bench::BenchModel bench;
    AppModel& model = bench.model();
    DocState& local = *model.store.local();
    const Folder big = folder("A big folder");
    local.folders.push_back(big);
    addConnections(local, big, kChildren, 0);
    for (int f = 0; f < 20; ++f) {
        const Folder more = folder("More " + std::to_string(f));
        local.folders.push_back(more);
        addConnections(local, more, 100, kChildren + f * 100);
    }
    model.refresh();
    model.expanded = {"doc:local"};
    for (const Folder& f : local.folders) model.expanded.insert(f.id);
    model.publish(AppModel::Field::expanded);

    bench::BenchWindow shown(model, bench.lock());
    std::vector<double> collapse, expand, collapseChange, expandChange, collapseCpu, expandCpu;
    for (int round = 0; round < rounds; ++round) {
        const auto closed = shown.timeToPaint([&] { model.toggle(big.id); });
        const auto opened = shown.timeToPaint([&] { model.toggle(big.id); });
        collapse.push_back(closed.painted);
        collapseChange.push_back(closed.changed);
        collapseCpu.push_back(closed.processor);
        expand.push_back(opened.painted);
        expandChange.push_back(opened.changed);
        expandCpu.push_back(opened.processor);
    }
    std::printf("folder of %d connections, %zu rows listed when open\n", kChildren, model.visibleRows().size());
    auto report = [](const char* what, const std::vector<double>& wall, const std::vector<double>& change,
                     const std::vector<double>& cpu) {
        std::printf("%s to painted frame: median %.1f ms (the model and the list %.1f ms), best %.1f ms, processor "
                    "time %.1f ms; ratio %.2f to one 60 Hz frame (goal < 1)\n",
                    what, bench::median(wall), bench::median(change), *std::min_element(wall.begin(), wall.end()), bench::median(cpu),
                    bench::median(wall) / kFrameMs);
    };
    report("collapse", collapse, collapseChange, collapseCpu);
    report("expand  ", expand, expandChange, expandCpu);
    return 0;
}
