// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's session factory. Each kind of session comes from a maker that its own part
// of the application registers at start-up; a kind with no maker yet, or whose maker gives no
// session (its library could not be loaded), gets a stand-in that says so in an error toast and
// closes its tab.
//
//   factory->setTerminalMaker([&](const TabId& tab, const Conn& conn) { return makeTerminal(tab, conn); });
#include <functional>

#include "core/model/SessionFactory.h"

namespace brivane {

class AppSessionFactory : public SessionFactory {
public:
    using TerminalMaker = std::function<std::shared_ptr<TerminalSessionPort>(const TabId&, const Conn&)>;
    using RemoteMaker = std::function<std::shared_ptr<RemoteSessionPort>(const TabId&, const Conn&, AppModel&)>;
    using TransferMaker = std::function<std::shared_ptr<FileTransferPort>(const TabId&, const Conn&, const Conn& login)>;

    void setTerminalMaker(TerminalMaker maker) { terminal_ = std::move(maker); }
    void setRemoteMaker(RemoteMaker maker) { remote_ = std::move(maker); }
    void setTransferMaker(TransferMaker maker) { transfer_ = std::move(maker); }
    // The model that stand-ins report to; set once it exists, before it connects anything.
    void setModel(AppModel* model) { model_ = model; }

    std::shared_ptr<TerminalSessionPort> makeTerminal(const TabId& tabId, const Conn& conn) override;
    std::shared_ptr<RemoteSessionPort> makeRemote(const TabId& tabId, const Conn& conn, AppModel& model) override;
    std::shared_ptr<FileTransferPort> makeTransfer(const TabId& tabId, const Conn& conn, const Conn& login) override;

private:
    TerminalMaker terminal_;
    RemoteMaker remote_;
    TransferMaker transfer_;
    AppModel* model_ = nullptr;
};

}  // namespace brivane
