// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The key generation sheet: draws KeyGenerationForm and makes the key pair on a worker, so an
// RSA 4096 key does not stop the window; meanwhile the sheet stays up and takes no input. On
// success it refreshes the model's keys, sets `generatedKey`, shows a toast and closes; a failure
// stays in the sheet. Closing means clearing the model's `showGenerateKey`.
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/dialogs/SheetWindow.h"
#include "core/records/SshKey.h"
#include "sessions/keys/KeyGenerationForm.h"

namespace brivane {

class AppModel;

class GenerateKeySheet : public SheetWindow {
public:
    GenerateKeySheet(Gtk::Window* parent, AppModel& model);
    ~GenerateKeySheet() override;

    // A key is being made: every control is insensitive and Escape does nothing.
    bool busy() const { return busy_; }

private:
    // What the worker hands back: the error's sentence, or the fresh key list.
    struct Outcome {
        std::optional<std::string> error;
        std::vector<SshKey> keys;
    };

    void cancel() override;
    void dismiss();
    void generate();
    void finished(const KeyGenerationForm::Request& request, Outcome outcome);
    void pickType(const std::string& type);
    void setBusy(bool busy);
    void refresh();

    AppModel& model_;
    KeyGenerationForm form_;
    bool busy_ = false;
    bool refreshing_ = false;
    Gtk::Box types_{Gtk::Orientation::HORIZONTAL, 0};
    std::vector<Gtk::ToggleButton*> typeButtons_;
    Gtk::ListBox fields_;
    GtkWidget* size_ = nullptr;
    GtkWidget* name_ = nullptr;
    GtkWidget* comment_ = nullptr;
    GtkWidget* passphrase_ = nullptr;
    GtkWidget* repeat_ = nullptr;
    Gtk::Label error_;
    Gtk::Box generateContent_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Spinner spinner_;
    Gtk::Label generateLabel_{"Generate"};
    std::jthread worker_;                                      // joined last
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);   // released first
};

}  // namespace brivane
