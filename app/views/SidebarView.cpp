// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/SidebarView.h"

#include <algorithm>
#include <cmath>

#include "app/views/MenuModels.h"
#include "app/views/SidebarItems.h"
#include "app/views/SidebarMenus.h"
#include "app/views/SidebarNavigation.h"

namespace brivane {
namespace {

using Field = AppModel::Field;

constexpr const char* kRowKey = "brivane-sidebar-row";
// No row of the sidebar is shorter; with it, a screen's height gives an upper bound of the rows
// a first frame can show.
constexpr int kShortestRowHeight = 24;

// Rows enough to fill the tallest monitor, whatever the window's height will be.
std::size_t rowsForTallestMonitor() {
    int tallest = 0;
    if (auto display = Gdk::Display::get_default()) {
        auto monitors = display->get_monitors();
        for (guint i = 0; monitors && i < monitors->get_n_items(); ++i) {
            auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(i));
            if (!monitor) continue;
            Gdk::Rectangle area;
            monitor->get_geometry(area);
            tallest = std::max(tallest, area.get_height());
        }
    }
    if (tallest <= 0) tallest = 2160;  // no monitor known: as tall as a 4K screen
    return static_cast<std::size_t>(std::ceil(static_cast<double>(tallest) / kShortestRowHeight)) + 2;
}

bool rowsChanged(AppModel::Changes changes) {
    for (Field field : {Field::docs, Field::folders, Field::connections, Field::credentials, Field::expanded,
                        Field::showFavorites, Field::connected})
        if (changes.has(field)) return true;
    return false;
}

}  // namespace

SidebarView::SidebarView(AppModel& model)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      model_(model),
      actions_(model, *this),
      lastSelection_(model.selection) {
    set_name("sidebar");
    add_css_class("brivane-sidebar");
    insert_action_group(SidebarMenus::kGroup, actions_.group());

    handlers_.quickConnect = [this] {
        model_.showQuickConnect = true;
        model_.publish(Field::showQuickConnect);
    };
    handlers_.disclosure = [this](const std::string& id) {
        auto node = model_.node(id);
        if (!node) return;
        if (const Doc* doc = node->doc(); doc && doc->isLocked && node->children.empty())
            model_.unlock(*doc);
        else
            model_.toggle(id);
    };
    handlers_.lock = [this](const std::string& id) {
        if (auto node = model_.node(id); node && node->doc() && node->doc()->isLocked) model_.unlock(*node->doc());
    };
    handlers_.eject = [this](const std::string& id) {
        if (auto node = model_.node(id); node && node->conn()) model_.disconnect(*node->conn());
    };
    handlers_.drop = [this](const SidebarItem& target, const std::string& text) { dropped(target, text); };

    selection_ = Gtk::SingleSelection::create(rows_.model());
    selection_->set_autoselect(false);
    selection_->set_can_unselect(true);
    selection_->signal_selection_changed().connect([this](guint, guint) { userSelected(); });

    // The list makes and drops its row widgets as rows scroll into view and as large changes
    // come; ours are kept and handed out again, so that a row costs a bind, not a build.
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        SidebarRowView* row = nullptr;
        if (spareRows_.empty()) {
            row = madeRows_.emplace_back(std::make_unique<SidebarRowView>(handlers_)).get();
        } else {
            row = spareRows_.back();
            spareRows_.pop_back();
        }
        item->set_child(*row);
        g_object_set_data(G_OBJECT(item->gobj()), kRowKey, row);
    });
    factory->signal_teardown().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // By now the list has taken the row out of its item.
        if (auto* row = static_cast<SidebarRowView*>(g_object_get_data(G_OBJECT(item->gobj()), kRowKey)))
            spareRows_.push_back(row);
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto entry = std::dynamic_pointer_cast<SidebarEntry>(item->get_item());
        auto* row = dynamic_cast<SidebarRowView*>(item->get_child());
        if (!entry || !row) return;
        item->set_selectable(entry->item().selectable());
        item->set_activatable(entry->item().selectable());
        // The list's own row around ours: headings and the Quick Connect button sit tighter.
        if (Gtk::Widget* listRow = row->get_parent()) {
            const bool plain = !entry->item().selectable();
            if (plain)
                listRow->add_css_class("plain-row");
            else
                listRow->remove_css_class("plain-row");
        }
        row->bind(entry);
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* row = dynamic_cast<SidebarRowView*>(item->get_child())) row->unbind();
    });

    list_ = Gtk::make_managed<Gtk::ListView>(selection_, factory);
    list_->set_name("sidebar-list");
    list_->add_css_class("navigation-sidebar");
    list_->signal_activate().connect([this](guint position) { activated(position); });
    scroller_.set_child(*list_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    append(scroller_);

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) { return keyPressed(keyval, state); }, false);
    list_->add_controller(keys);

    auto rightClick = Gtk::GestureClick::create();
    rightClick->set_button(GDK_BUTTON_SECONDARY);
    rightClick->signal_pressed().connect([this, rightClick](int, double x, double y) {
        rightClick->set_state(Gtk::EventSequenceState::CLAIMED);
        openContextMenu(rowIdAt(x, y), x, y);
    });
    list_->add_controller(rightClick);
    // On the sidebar, not on the list: the list would lay the menu out as one of its rows.
    menu_.set_parent(*this);
    menu_.set_has_arrow(false);
    menu_.set_halign(Gtk::Align::START);

    add_.set_icon_name("list-add-symbolic");
    add_.set_name("sidebar-add");
    add_.set_tooltip_text("New connection, folder or credential");
    // Its popover is made when it first opens: the first frame does not show it.
    add_.set_create_popup_func([this] {
        if (!add_.get_menu_model()) add_.set_menu_model(MenuModels::build(SidebarMenus::addItems()));
    });
    add_.add_css_class("flat");
    add_.set_direction(Gtk::ArrowType::UP);
    bar_.add_css_class("sidebar-bar");
    bar_.append(add_);
    append(bar_);

    onModel_ = model_.signalChanged().connect([this](AppModel::Changes changes) { modelChanged(changes); });
    // GTK's list view makes some two hundred row widgets as soon as it has that many rows; until
    // the sidebar's first frame is painted it gets only the rows a screen can show, and the rest
    // right after. They follow the shown ones, so nothing on screen moves.
    rows_.limitShown(rowsForTallestMonitor());
    firstPaint_ = std::make_unique<FirstPaint>(*this, [this] { rows_.showAll(); });
    rebuild();
    syncSelection(true);
}

SidebarView::~SidebarView() {
    if (revealTick_) list_->remove_tick_callback(revealTick_);
    menu_.unparent();
    // The list goes first and hands its rows back before they go.
    scroller_.unset_child();
}

void SidebarView::modelChanged(AppModel::Changes changes) {
    if (rowsChanged(changes)) rebuild();
    if (changes.has(Field::selection) || rowsChanged(changes)) syncSelection(changes.has(Field::selection));
    if (changes.has(Field::selection) && model_.selection != lastSelection_) {
        lastSelection_ = model_.selection;
        if (auto page = SidebarNavigation::page(model_.selection)) model_.show(*page);
    }
}

void SidebarView::rebuild() {
    const bool wasSyncing = syncing_;
    syncing_ = true;  // a splice may move or drop the selected row; the model decides what is selected
    rows_.update(SidebarItems::build(model_));
    syncing_ = wasSyncing;
}

void SidebarView::syncSelection(bool reveal) {
    const auto position = model_.selection ? rows_.find(*model_.selection) : std::nullopt;
    if (position && *position >= rows_.shown()) rows_.showAll();
    const guint wanted = position ? static_cast<guint>(*position) : GTK_INVALID_LIST_POSITION;
    if (selection_->get_selected() == wanted) return;
    syncing_ = true;
    selection_->set_selected(wanted);
    syncing_ = false;
    if (position && reveal) revealSelection();
}

// The list places rows it just got by a guess of their heights until it has laid them out; a
// scroll computed from that guess can leave the top of the list undrawn. So the scroll waits
// for the frame after the next one, when the rows stand where they are drawn; the list moves
// only if the selected row is not in view then.
void SidebarView::revealSelection() {
    if (revealTick_) return;
    revealTick_ = list_->add_tick_callback([this, frames = 0](const Glib::RefPtr<Gdk::FrameClock>&) mutable {
        if (++frames < 2) return true;
        revealTick_ = 0;
        if (auto position = model_.selection ? rows_.find(*model_.selection) : std::nullopt) {
            auto target = Glib::Variant<guint>::create(static_cast<guint>(*position));
            gtk_widget_activate_action_variant(GTK_WIDGET(list_->gobj()), "list.scroll-to-item", target.gobj());
        }
        return false;
    });
}

void SidebarView::userSelected() {
    if (syncing_) return;
    const guint position = selection_->get_selected();
    std::optional<std::string> id;
    if (position != GTK_INVALID_LIST_POSITION && position < rows_.size()) id = rows_.at(position).id;
    if (id == model_.selection) return;
    model_.selection = id;
    model_.publish(Field::selection);
}

bool SidebarView::keyPressed(guint keyval, Gdk::ModifierType state) {
    if ((state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SHIFT_MASK)) !=
        Gdk::ModifierType{})
        return false;
    std::optional<SidebarNavigation::Arrow> arrow;
    if (keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left) arrow = SidebarNavigation::Arrow::left;
    if (keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right) arrow = SidebarNavigation::Arrow::right;
    if (!arrow) return false;
    auto id = SidebarNavigation::arrowTarget(model_, *arrow);
    if (!id) return false;
    model_.toggle(*id);
    return true;
}

void SidebarView::activated(guint position) {
    if (position >= rows_.size()) return;
    const auto primary = SidebarNavigation::primary(model_, rows_.at(position).id);
    if (primary.show) model_.show(*primary.show);
    if (primary.open) model_.open(*primary.open);
}

void SidebarView::dropped(const SidebarItem& target, const std::string& text) {
    const std::vector<std::string> ids = SidebarNavigation::droppedIds(text);
    if (target.drop == SidebarItem::Drop::copyToLibrary) {
        for (const Cred& cred : SidebarNavigation::libraryCopies(model_, ids)) model_.copyCredential(cred, kLocalDocId);
        return;
    }
    for (const std::string& id : SidebarNavigation::moves(target.id, ids)) {
        // Each move refreshes the tree: look the destination up again every time.
        auto destination = model_.node(target.id);
        if (!destination) return;
        model_.move(id, *destination);
    }
}

std::string SidebarView::rowIdAt(double x, double y) {
    for (Gtk::Widget* widget = list_->pick(x, y); widget && widget != list_; widget = widget->get_parent())
        if (auto* row = dynamic_cast<SidebarRowView*>(widget)) return row->entry() ? row->entry()->item().id : "";
    return "";
}

void SidebarView::openContextMenu(const std::string& rowId, double x, double y) {
    // Headings and Quick Connect count as empty space; page rows other than Credentials too.
    menu_.set_menu_model(MenuModels::build(SidebarMenus::contextMenu(rowId, model_)));
    double sx = x, sy = y;
    list_->translate_coordinates(*this, x, y, sx, sy);
    menu_.set_pointing_to(Gdk::Rectangle(static_cast<int>(sx), static_cast<int>(sy), 1, 1));
    menu_.popup();
}

}  // namespace brivane
