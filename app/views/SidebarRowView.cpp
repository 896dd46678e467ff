// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/views/SidebarRowView.h"

#include "app/Symbols.h"

namespace brivane {
namespace {

constexpr int kIndent = 14;  // per level, and the chevron's (or its placeholder's) width

Gtk::Button& flatIconButton(Gtk::Button& button, const char* symbol, const char* cssClass) {
    button.set_icon_name(Symbols::icon(symbol));
    button.add_css_class("flat");
    button.add_css_class(cssClass);
    button.set_valign(Gtk::Align::CENTER);
    button.set_focus_on_click(false);
    return button;
}

}  // namespace

SidebarRowView::SidebarRowView(const Handlers& handlers) : handlers_(handlers) {
    add_css_class("sidebar-row");

    quickIcon_.set_from_icon_name(Symbols::icon("bolt.fill"));
    quickIcon_.add_css_class("quick-connect-bolt");
    quickLabel_.set_xalign(0);
    quickLabel_.set_hexpand(true);
    quickShortcut_.set_text(Gtk::Accelerator::get_label(GDK_KEY_l, Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK));
    quickShortcut_.add_css_class("caption");
    quickShortcut_.add_css_class("dim-label");
    quickContent_.append(quickIcon_);
    quickContent_.append(quickLabel_);
    quickContent_.append(quickShortcut_);
    quick_.set_child(quickContent_);
    quick_.set_name("quick-connect");
    quick_.add_css_class("quick-connect");
    quick_.set_hexpand(true);
    quick_.set_tooltip_text("Connect to a computer that isn't saved yet");
    quick_.signal_clicked().connect([this] {
        if (handlers_.quickConnect) handlers_.quickConnect();
    });
    append(quick_);

    heading_.set_xalign(0);
    heading_.add_css_class("sidebar-heading");
    append(heading_);

    indent_.set_size_request(0, 1);
    flatIconButton(disclosure_, "chevron.right", "disclosure");
    disclosure_.set_size_request(kIndent, kIndent);
    disclosure_.signal_clicked().connect([this] {
        if (entry_ && handlers_.disclosure) handlers_.disclosure(entry_->item().id);
    });
    placeholder_.set_size_request(kIndent, 1);
    name_.set_xalign(0);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    name_.set_hexpand(true);
    label_.append(icon_);
    label_.append(name_);
    label_.set_hexpand(true);
    badge_.add_css_class("rtsz-badge");
    badge_.set_valign(Gtk::Align::CENTER);
    badge_.set_tooltip_text(".rtsz file: edited in place");
    flatIconButton(lock_, "lock.fill", "row-control");
    lock_.signal_clicked().connect([this] {
        if (entry_ && handlers_.lock) handlers_.lock(entry_->item().id);
    });
    star_.set_from_icon_name(Symbols::icon("star.fill"));
    star_.add_css_class("favorite-star");
    flatIconButton(eject_, "eject.fill", "row-control");
    eject_.signal_clicked().connect([this] {
        if (entry_ && handlers_.eject) handlers_.eject(entry_->item().id);
    });
    count_.add_css_class("caption");
    count_.add_css_class("dim-label");
    row_.append(indent_);
    row_.append(disclosure_);
    row_.append(placeholder_);
    row_.append(label_);
    row_.append(badge_);
    row_.append(lock_);
    row_.append(star_);
    row_.append(eject_);
    row_.append(count_);
    row_.set_hexpand(true);
    append(row_);

    dragSource_ = Gtk::DragSource::create();
    dragSource_->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    dragSource_->signal_prepare().connect(
        [this](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
            if (!entry_ || !entry_->item().draggable) return {};
            Glib::Value<Glib::ustring> id;
            id.init(Glib::Value<Glib::ustring>::value_type());
            id.set(entry_->item().id);
            return Gdk::ContentProvider::create(id);
        },
        false);
    dragSource_->signal_drag_begin().connect(
        [this](const Glib::RefPtr<Gdk::Drag>&) { dragSource_->set_icon(Gtk::WidgetPaintable::create(row_), 0, 0); }, false);
    add_controller(dragSource_);

    dropTarget_ = Gtk::DropTarget::create(Glib::Value<Glib::ustring>::value_type(),
                                          Gdk::DragAction::COPY | Gdk::DragAction::MOVE);
    dropTarget_->signal_accept().connect(
        [this](const Glib::RefPtr<Gdk::Drop>& drop) {
            return entry_ && entry_->item().drop != SidebarItem::Drop::none &&
                   drop->get_formats()->contain_gtype(Glib::Value<Glib::ustring>::value_type());
        },
        false);
    dropTarget_->signal_enter().connect(
        [this](double, double) {
            setTargeted(entry_ && entry_->item().outline);
            return Gdk::DragAction::MOVE;
        },
        false);
    dropTarget_->signal_leave().connect([this] { setTargeted(false); });
    dropTarget_->signal_drop().connect(
        [this](const Glib::ValueBase& value, double, double) {
            setTargeted(false);
            if (!entry_ || !G_VALUE_HOLDS_STRING(value.gobj())) return true;
            const char* text = g_value_get_string(value.gobj());
            // The row may be rebound while the handler runs: hand over a copy.
            const SidebarItem target = entry_->item();
            if (text && handlers_.drop) handlers_.drop(target, text);
            return true;
        },
        false);
    add_controller(dropTarget_);
}

void SidebarRowView::bind(const Glib::RefPtr<SidebarEntry>& entry) {
    entry_ = entry;
    onChanged_ = entry_->signalChanged().connect([this] { draw(); });
    draw();
}

void SidebarRowView::unbind() {
    onChanged_.disconnect();
    entry_.reset();
    setTargeted(false);
}

void SidebarRowView::setTargeted(bool targeted) {
    if (targeted)
        add_css_class("drop-target");
    else
        remove_css_class("drop-target");
}

void SidebarRowView::draw() {
    if (!entry_) return;
    const SidebarItem& item = entry_->item();
    using Type = SidebarItem::Type;
    quick_.set_visible(item.type == Type::quickConnect);
    heading_.set_visible(item.type == Type::header);
    row_.set_visible(item.type != Type::quickConnect && item.type != Type::header);
    set_name(item.id);
    if (item.type == Type::header) {
        heading_.set_text(item.title);
        return;
    }
    if (item.type == Type::quickConnect) return;

    indent_.set_visible(item.depth > 0);
    indent_.set_size_request(item.depth * kIndent, 1);
    disclosure_.set_visible(item.disclosure != SidebarItem::Disclosure::none);
    placeholder_.set_visible(item.type == Type::tree && item.disclosure == SidebarItem::Disclosure::none);
    if (item.disclosure == SidebarItem::Disclosure::open)
        disclosure_.add_css_class("open");
    else
        disclosure_.remove_css_class("open");
    icon_.set_from_icon_name(Symbols::icon(item.symbol));
    name_.set_text(item.title);
    if (item.strong)
        name_.add_css_class("workspace-name");
    else
        name_.remove_css_class("workspace-name");
    badge_.set_visible(item.rtszBadge);
    lock_.set_visible(item.lock != SidebarItem::Lock::none);
    if (item.lock != SidebarItem::Lock::none) {
        const bool locked = item.lock == SidebarItem::Lock::locked;
        lock_.set_icon_name(Symbols::icon(locked ? "lock.fill" : "lock.open"));
        lock_.set_tooltip_text(locked ? "Locked. Click to unlock." : "Protected with a workspace password");
    }
    star_.set_visible(item.star);
    eject_.set_visible(item.eject);
    eject_.set_tooltip_text(item.eject ? item.tooltip : "");
    count_.set_visible(item.count > 0);
    count_.set_text(std::to_string(item.count));
    set_tooltip_text(item.type == Type::library ? item.tooltip : "");
}

}  // namespace brivane
