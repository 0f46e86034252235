/*
 * Builds the GTK window of one card from a CardWindowContent and afterwards changes it through
 * setters. User input runs from the handlers in Signals to a weakly held delegate, mostly through
 * perform(), and the results come back as calls such as setMessage() or setCompactLayout(). A
 * delegate's call may end the view, so handlers do not touch the view afterwards unless something
 * still holds it. wipeContents() empties the card's widgets once and makes the text getters return
 * nothing. close() wipes first, then hides the window, and leaves its destruction to a later turn
 * of the main loop.
 */
#include "windows/card_window_gtk.h"

#include "platform/linux/glib_ptr.h"
#include "windows/attachment_drop_zone_gtk.h"
#include "windows/attachment_preview_gtk.h"
#include "windows/protected_copy_views_gtk.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace zindle {
namespace {

// button() stores a button's action under this key and Signals::clicked reads it back.
constexpr const char* kActionKey = "zindle-card-action";
constexpr const char* kTitleLabel = "제목";
constexpr const char* kMemoLabel = "내용";

// A size of 0 keeps the theme's font size. Otherwise it is in points, which Pango counts in units
// of 1/PANGO_SCALE: 12 becomes 12 * 1024 = 12288.
GtkWidget* wrappingLabel(const std::string& text, double size = 0, bool secondary = false) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (size > 0) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_size_new(static_cast<int>(size * PANGO_SCALE)));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
  }
  if (secondary)
    gtk_style_context_add_class(gtk_widget_get_style_context(label), "dim-label");
  return label;
}

// Without a colour the text is set plainly, which also ends the markup of an earlier coloured
// call. With one, the text is escaped, so a "<" or "&" in it shows as typed instead of breaking
// the markup.
void setColoured(GtkWidget* label, const std::string& text, const char* colour) {
  if (!colour) {
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
    return;
  }
  GCharPtr markup(
      g_markup_printf_escaped("<span foreground=\"%s\">%s</span>", colour, text.c_str()));
  gtk_label_set_markup(GTK_LABEL(label), markup.get());
}

// The rules apply to this widget's own style context, not to its children. The context takes its
// own reference to the provider, so the local one may go at the end.
void styleFont(GtkWidget* widget, const char* css) {
  GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The key's symbol in the first layout, so that Ctrl+S also works while a
// non-Latin layout is active.
guint latinKeyval(const GdkEventKey* event) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  guint keyval = 0;
  // Group 0 is the first layout, and no modifiers are passed, so Shift or Caps Lock has no effect.
  // With a Latin layout first and a Russian one active, the key that types "ы" still gives "s". A
  // key without a symbol there keeps the event's own.
  if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                           static_cast<GdkModifierType>(0), 0, &keyval, nullptr,
                                           nullptr, nullptr))
    return event->keyval;
  return keyval;
}

// Releases a reference on a later turn of the main loop.
void releaseLater(std::shared_ptr<CardWindowViewDelegate> delegate) {
  if (!delegate)
    return;
  // The idle source owns this heap copy and frees it in its single run. Dropping the last
  // reference inside a signal handler could destroy the view while GTK is still working in that
  // handler.
  auto* held = new std::shared_ptr<CardWindowViewDelegate>(std::move(delegate));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        delete static_cast<std::shared_ptr<CardWindowViewDelegate>*>(data);
        return G_SOURCE_REMOVE;
      },
      held, nullptr);
}

// A text view measures its lines only once it has laid them out: empty, or before
// its first layout, it asks for little more than its margins, and grows at the
// first key. A one-line view is held one line of its font high from the start.
void reserveOneLine(GtkWidget* view, gpointer = nullptr) {
  // The sample has a tall letter, a descender and a Hangul syllable, so the height does not depend
  // on what the view holds at the moment.
  GObjectPtr<PangoLayout> layout(gtk_widget_create_pango_layout(view, "Ag가"));
  int height = 0;
  pango_layout_get_pixel_size(layout.get(), nullptr, &height);
  GtkTextView* text = GTK_TEXT_VIEW(view);
  height += gtk_text_view_get_top_margin(text) + gtk_text_view_get_bottom_margin(text) +
            gtk_text_view_get_pixels_above_lines(text) + gtk_text_view_get_pixels_below_lines(text);
  gtk_widget_set_size_request(view, -1, height);
}

// Whether the user is in `window` or in a dialog of its own (a sheet, its question),
// or is acting on one of ours now: a sheet answered by a click or a key is gone
// before its answer closes the window. Input reaches only windows of ours.
bool holdsTheUser(GtkWindow* window) {
  if (gtk_window_is_active(window))
    return true;
  // GTK returns a copy of the event, which must be freed; its type is read first.
  if (GdkEvent* event = gtk_get_current_event()) {
    const GdkEventType type = event->type;
    gdk_event_free(event);
    if (type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE || type == GDK_BUTTON_PRESS ||
        type == GDK_BUTTON_RELEASE)
      return true;
  }
  GList* toplevels = gtk_window_list_toplevels();
  bool held = false;
  for (GList* it = toplevels; it && !held; it = it->next) {
    auto* other = GTK_WINDOW(it->data);
    // Only a dialog directly transient for `window` counts, not a dialog of that dialog.
    held = gtk_window_is_active(other) && gtk_window_get_transient_for(other) == window;
  }
  g_list_free(toplevels);
  return held;
}

// The window of the application the user was in before `leaving`: its windows come
// most recently focused first. Hidden and minimized ones are passed over, and so
// are the dialogs of `leaving` itself, which go with it.
GtkWindow* previousWindow(GtkApplication* application, GtkWindow* leaving) {
  if (!application)
    return nullptr;
  // This list belongs to GTK and must not be freed, unlike the list of toplevels above.
  for (GList* it = gtk_application_get_windows(application); it; it = it->next) {
    auto* window = GTK_WINDOW(it->data);
    // Null until the window has been realized; such a window was never on screen and cannot take
    // the focus.
    GdkWindow* drawn = gtk_widget_get_window(GTK_WIDGET(window));
    if (window == leaving || gtk_window_get_transient_for(window) == leaving ||
        !gtk_widget_get_visible(GTK_WIDGET(window)) || !drawn ||
        (gdk_window_get_state(drawn) & GDK_WINDOW_STATE_ICONIFIED) ||
        !gtk_window_get_accept_focus(window))
      continue;
    return window;
  }
  return nullptr;
}

} // namespace

// The callbacks GTK calls for the window and its controls. Each gets the view as its data pointer,
// so the view has to exist whenever one of them starts.
struct GtkCardWindowView::Signals {
  static gboolean deleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkCardWindowView*>(data);
    const auto delegate = self->delegate_.lock();
    // `self` may be gone once the report returns; `delegate` keeps it until later.
    const bool closing = !delegate || delegate->windowShouldClose();
    // Without a delegate nobody can object, so the window closes. The delegate may have closed the
    // view itself while answering, hence the look at closed_.
    if (closing && !self->closed_)
      self->close();
    releaseLater(delegate);
    // TRUE keeps GTK from destroying the window on its own; that is left to close(), and a refusal
    // by the delegate leaves the window open.
    return TRUE;
  }

  static gboolean keyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkCardWindowView*>(data);
    const bool control = event->state & GDK_CONTROL_MASK;
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    // Escape closes in viewing and editing windows alike, so it comes before the test of editing_.
    if (event->keyval == GDK_KEY_Escape) {
      self->perform(CardWindowAction::close);
      return TRUE;
    }
    const bool saveKey = control && gdk_keyval_to_lower(latinKeyval(event)) == GDK_KEY_s;
    // Enter alone saves only from the title; in the memo it goes on to the text view as a new
    // line. Ctrl+Enter and Ctrl+S save from anywhere in an editing window. This handler runs
    // before the focused widget sees the key, and TRUE keeps it from getting there.
    if (self->editing_ &&
        (saveKey || (enter && (control || (self->title_ && gtk_widget_has_focus(self->title_)))))) {
      self->perform(CardWindowAction::save);
      return TRUE;
    }
    return FALSE;
  }

  // Tab runs title, body, the type picker and then the rest in the order they
  // stand, rather than from the title to the picker beside it: what is typed
  // after the title goes into the body.
  static gboolean focusForm(GtkWidget* stack, GtkDirectionType direction, gpointer data) {
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
      return FALSE;
    const auto& stops = static_cast<GtkCardWindowView*>(data)->focusOrder_;
    const bool forward = direction == GTK_DIR_TAB_FORWARD;
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(gtk_widget_get_toplevel(stack)));
    // Used as it is when no stop holds the focus: Tab then begins at the first stop and Shift+Tab
    // at the last.
    std::ptrdiff_t at = forward ? 0 : count - 1;
    for (std::ptrdiff_t i = 0; focus && i < count; ++i) {
      if (focus != stops[i] && !gtk_widget_is_ancestor(focus, stops[i]))
        continue;
      // On within the stop first, as in the buttons' row.
      if (gtk_widget_child_focus(stops[i], direction))
        return TRUE;
      // With the stops title, body and picker and the focus in the body (1), Tab goes on at 2 and
      // Shift+Tab at 0. The result may lie outside the list, in which case the loop below does not
      // run.
      at = forward ? i + 1 : i - 1;
      break;
    }
    // Hidden or insensitive stops refuse the focus and are passed over, such as the extension
    // prompt while it is not shown.
    for (; at >= 0 && at < count; at += forward ? 1 : -1) {
      if (gtk_widget_child_focus(stops[at], direction))
        return TRUE;
    }
    // Past either end the box's own handler must not run, or it would move the focus in packing
    // order. FALSE then lets the window clear its focus and ask again, so Tab wraps around to the
    // other end.
    g_signal_stop_emission_by_name(stack, "focus");
    return FALSE;
  }

  static void typeChanged(GtkComboBox*, gpointer data) {
    static_cast<GtkCardWindowView*>(data)->perform(CardWindowAction::changeType);
  }

  static void clicked(GtkButton* button, gpointer data) {
    auto* self = static_cast<GtkCardWindowView*>(data);
    const int action = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(button), kActionKey));
    self->perform(static_cast<CardWindowAction>(action));
  }
};

// Builds all widgets in one pass: title row, file name, body, options, message and buttons. Parts
// the content does not ask for stay null, and the setters test for that. `application` may be
// null.
GtkCardWindowView::GtkCardWindowView(GtkApplication* application, const CardWindowContent& content)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), application_(application) {
  // The view's own reference, given back in the destructor. It keeps window_ a valid object even
  // after the window has been destroyed.
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, content.windowTitle.c_str());
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_default_size(window, static_cast<int>(content.contentSize.width),
                              static_cast<int>(content.contentSize.height));
  GdkGeometry geometry{};
  geometry.min_width = static_cast<int>(content.minimumSize.width);
  geometry.min_height = static_cast<int>(content.minimumSize.height);
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  // GTK limits grabs, such as those of modal dialogs, to a window group. A group of its own keeps
  // this window's dialogs from blocking the application's other windows, and theirs from blocking
  // this one. The window holds the group after the local reference goes.
  GObjectPtr<GtkWindowGroup> group(gtk_window_group_new());
  gtk_window_group_add_window(group.get(), window);
  if (application)
    gtk_window_set_application(window, application);

  GtkWidget* stack =
      gtk_box_new(GTK_ORIENTATION_VERTICAL, content.mode == CardWindowMode::newCard ? 10 : 12);
  gtk_container_set_border_width(GTK_CONTAINER(stack), 20);
  gtk_container_add(GTK_CONTAINER(window_), stack);

  // Title row.
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  // The title is a text view when protected and an entry otherwise; titleText() and wipeContents()
  // have to tell the two apart.
  if (content.protectedTitle) {
    title_ = ProtectedCopyTextView::create(true);
    ProtectedCopyTextView::setText(title_, content.title);
    gtk_text_view_set_editable(GTK_TEXT_VIEW(title_), content.editing);
    ProtectedCopyTextView::setProtectedCopy(title_, content.protectedCopy);
  } else {
    title_ = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(title_), content.title.c_str());
    gtk_editable_set_editable(GTK_EDITABLE(title_), content.editing);
    gtk_entry_set_has_frame(GTK_ENTRY(title_), FALSE);
    gtk_entry_set_placeholder_text(GTK_ENTRY(title_), "제목");
  }
  gtk_widget_set_name(title_, "native-card-title");
  // A change of theme or font alters the line height, so it is measured again then.
  if (GTK_IS_TEXT_VIEW(title_))
    g_signal_connect(title_, "style-updated", G_CALLBACK(reserveOneLine), nullptr);
  atk_object_set_name(gtk_widget_get_accessible(title_), kTitleLabel);
  if (content.editing) {
    // A text view has no placeholder, and a borderless empty one looks like
    // nothing at all: the field is framed and labelled.
    styleFont(title_, "* { font-size: 18px; font-weight: 500; }");
    if (GTK_IS_TEXT_VIEW(title_)) {
      gtk_text_view_set_left_margin(GTK_TEXT_VIEW(title_), 6);
      gtk_text_view_set_right_margin(GTK_TEXT_VIEW(title_), 6);
      gtk_text_view_set_top_margin(GTK_TEXT_VIEW(title_), 4);
      gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(title_), 4);
    }
    titleLabel_ = gtk_label_new(kTitleLabel);
    // Ties the visible label to the field, also for assistive technology.
    gtk_label_set_mnemonic_widget(GTK_LABEL(titleLabel_), title_);
    gtk_widget_set_valign(titleLabel_, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(row), titleLabel_, FALSE, FALSE, 0);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
    gtk_widget_set_valign(frame, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(frame), title_);
    gtk_box_pack_start(GTK_BOX(row), frame, TRUE, TRUE, 0);
  } else {
    styleFont(title_, "* { font-size: 18px; font-weight: 500; background: transparent; }");
    gtk_box_pack_start(GTK_BOX(row), title_, TRUE, TRUE, 0);
  }
  if (GTK_IS_TEXT_VIEW(title_))
    reserveOneLine(title_);
  if (content.typeIndex) {
    typePicker_ = gtk_combo_box_text_new();
    // The order matters: typeIndex() reports the position, with 0 for the memo and 1 for the file.
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(typePicker_), "메모");
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(typePicker_), "파일");
    gtk_combo_box_set_active(GTK_COMBO_BOX(typePicker_), *content.typeIndex);
    gtk_widget_set_sensitive(typePicker_, content.typePickerEnabled);
    gtk_widget_set_name(typePicker_, "native-card-type");
    atk_object_set_name(gtk_widget_get_accessible(typePicker_), "항목 유형");
    gtk_widget_set_size_request(typePicker_, 86, -1);
    gtk_box_pack_end(GTK_BOX(row), typePicker_, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(stack), row, FALSE, FALSE, 0);
  if (content.separator)
    gtk_box_pack_start(GTK_BOX(stack), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE,
                       0);

  // The memo exists in every mode.
  memo_ = ProtectedCopyTextView::create();
  ProtectedCopyTextView::setText(memo_, content.memoText);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(memo_), content.editing);
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(memo_), GTK_WRAP_WORD_CHAR);
  styleFont(memo_, "* { font-size: 15px; }");
  atk_object_set_name(gtk_widget_get_accessible(memo_), kMemoLabel);
  // Tab goes on to the next control, as in the page's editor.
  gtk_text_view_set_accepts_tab(GTK_TEXT_VIEW(memo_), FALSE);
  ProtectedCopyTextView::setProtectedCopy(memo_, content.protectedCopy);
  GtkWidget* memoScroll = gtk_scrolled_window_new(nullptr, nullptr);
  // Lines wrap, so the memo never scrolls sideways; the vertical bar appears when needed.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(memoScroll), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(memoScroll), memo_);

  if (content.filename) {
    filename_ = wrappingLabel(*content.filename);
    gtk_box_pack_start(GTK_BOX(stack), filename_, FALSE, FALSE, 0);
  }
  switch (content.body) {
  case CardWindowBody::memo:
    body_ = memoScroll;
    break;
  case CardWindowBody::compactForm: {
    body_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // A starting height only: setCompactLayout() removes it once it fixes the height of the whole
    // window.
    gtk_widget_set_size_request(body_, -1, 178);
    gtk_box_pack_start(GTK_BOX(body_), memoScroll, TRUE, TRUE, 0);
    if (content.dropZone) {
      dropZone_ = AttachmentDropZoneWidget::create(*content.dropZone);
      // The show_all on the stack below must skip the drop zone, since the form shows either it or
      // the memo; setCompactLayout() picks which.
      gtk_widget_set_no_show_all(dropZone_, TRUE);
      gtk_box_pack_start(GTK_BOX(body_), dropZone_, TRUE, TRUE, 0);
    }
    break;
  }
  case CardWindowBody::dropZone:
    gtk_widget_destroy(memoScroll);
    body_ = content.dropZone ? AttachmentDropZoneWidget::create(*content.dropZone)
                             : gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Here the drop zone is the body itself, so both members point to the same widget; without its
    // content an empty box fills the place.
    dropZone_ = content.dropZone ? body_ : nullptr;
    break;
  case CardWindowBody::preview:
    gtk_widget_destroy(memoScroll);
    body_ = content.preview ? attachmentPreviewWidget(*content.preview, content.protectedCopy)
                            : wrappingLabel("");
    break;
  case CardWindowBody::message:
    gtk_widget_destroy(memoScroll);
    body_ = wrappingLabel(content.bodyMessage);
    break;
  }
  // Left set, memo_ would point to a destroyed widget. Null makes memoText() return nothing and
  // wipeContents() pass it over.
  if (content.body != CardWindowBody::memo && content.body != CardWindowBody::compactForm)
    memo_ = nullptr; // destroyed with its scroller
  if (content.bodyMinimumHeight > 0)
    gtk_widget_set_size_request(body_, -1, static_cast<int>(content.bodyMinimumHeight));
  gtk_widget_set_vexpand(body_, TRUE);
  gtk_box_pack_start(GTK_BOX(stack), body_, TRUE, TRUE, 0);

  if (content.protectCheckbox) {
    protect_ = gtk_check_button_new_with_label("민감 정보로 보호 (제목은 표시)");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(protect_), content.protectChecked);
    gtk_box_pack_start(GTK_BOX(stack), protect_, FALSE, FALSE, 0);
  }
  if (content.countdown) {
    remaining_ = wrappingLabel(content.remainingTime, 12);
    gtk_widget_set_name(remaining_, "protected-remaining-time");
    guidance_ = wrappingLabel(content.guidance, 12, true);
    gtk_box_pack_start(GTK_BOX(stack), remaining_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(stack), guidance_, FALSE, FALSE, 0);
    // The prompt exists only together with the countdown.
    if (content.extensionPrompt) {
      prompt_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
      gtk_widget_set_name(prompt_, "protected-edit-extension");
      question_ = wrappingLabel(content.extensionQuestion, 12);
      gtk_widget_set_name(question_, "protected-edit-extension-question");
      GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
      gtk_box_pack_start(GTK_BOX(buttons), button({"5분 연장", CardWindowAction::extendEditing}),
                         FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(buttons),
                         button({"연장 안 함", CardWindowAction::declineExtension}), FALSE, FALSE,
                         0);
      gtk_box_pack_start(GTK_BOX(prompt_), question_, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(prompt_), buttons, FALSE, FALSE, 0);
      // The prompt starts hidden, and the show_all on the stack passes over it and its children.
      // Question and buttons are therefore shown here, so that setExtensionPromptVisible() needs
      // to switch only the box around them.
      gtk_widget_set_no_show_all(prompt_, TRUE);
      gtk_widget_show(question_);
      gtk_widget_show_all(buttons);
      gtk_box_pack_start(GTK_BOX(stack), prompt_, FALSE, FALSE, 0);
    }
  }
  message_ = wrappingLabel(content.message, 12, true);
  gtk_box_pack_start(GTK_BOX(stack), message_, FALSE, FALSE, 0);

  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  // A flexible space first pushes the buttons to the trailing edge, in the order
  // given: the last, "저장", is rightmost.
  if (content.buttonsTrailing)
    gtk_box_pack_start(GTK_BOX(buttons), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), TRUE, TRUE, 0);
  for (const CardWindowButton& spec : content.buttons)
    gtk_box_pack_start(GTK_BOX(buttons), button(spec), FALSE, FALSE, 0);
  // Packed from the end, so the buttons stay at the bottom edge when the window grows.
  gtk_box_pack_end(GTK_BOX(stack), buttons, FALSE, FALSE, 0);

  // This shows the contents only; the window itself appears with show().
  gtk_widget_show_all(stack);
  compact_ = content.body == CardWindowBody::compactForm;
  editing_ = content.editing;
  protectedCopy_ = content.protectedCopy;
  if (dropZone_ && compact_)
    gtk_widget_hide(dropZone_);
  // In the compact form an empty message takes no space, which matches the height worked out by
  // updateCompactLayout(). Other windows keep the line.
  if (compact_ && content.message.empty())
    gtk_widget_hide(message_);

  focusOrder_ = {title_, body_};
  if (typePicker_)
    focusOrder_.push_back(typePicker_);
  GList* children = gtk_container_get_children(GTK_CONTAINER(stack));
  for (GList* it = children; it; it = it->next) {
    auto* child = GTK_WIDGET(it->data);
    // The row is left out because its title and picker are already in the list, and the body is
    // too. The others follow in packing order, with the buttons last.
    if (child != row && child != body_)
      focusOrder_.push_back(child);
  }
  g_list_free(children);
  g_signal_connect(stack, "focus", G_CALLBACK(Signals::focusForm), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(Signals::deleteEvent), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(Signals::keyPress), this);
  // Connected after the first entry was selected, so setting up the picker is not reported as a
  // change by the user.
  if (typePicker_)
    g_signal_connect(typePicker_, "changed", G_CALLBACK(Signals::typeChanged), this);
}

GtkCardWindowView::~GtkCardWindowView() {
  // Does nothing if the window was closed before. Otherwise the idle call queued there holds a
  // reference of its own, so the one given up next is not the last.
  close();
  g_object_unref(window_);
}

GtkWidget* GtkCardWindowView::button(const CardWindowButton& spec) {
  GtkWidget* widget = nullptr;
  if (spec.shortcut.empty()) {
    widget = gtk_button_new_with_label(spec.title.c_str());
  } else {
    widget = gtk_button_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(spec.title.c_str()), FALSE, FALSE, 0);
    GtkWidget* key = gtk_label_new(spec.shortcut.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(key), "dim-label");
    gtk_box_pack_start(GTK_BOX(box), key, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(widget), box);
    // The button holds a box instead of a plain label, so its accessible name is set by hand,
    // without the shortcut.
    atk_object_set_name(gtk_widget_get_accessible(widget), spec.title.c_str());
  }
  // The action travels as an integer inside the pointer, so there is nothing to free with the
  // button.
  g_object_set_data(G_OBJECT(widget), kActionKey, GINT_TO_POINTER(static_cast<int>(spec.action)));
  g_signal_connect(widget, "clicked", G_CALLBACK(Signals::clicked), this);
  return widget;
}

void GtkCardWindowView::setDelegate(std::weak_ptr<CardWindowViewDelegate> delegate) {
  delegate_ = std::move(delegate);
}

// The action may destroy this view, so after the call only the local `delegate` is used. Without a
// delegate the action is dropped.
void GtkCardWindowView::perform(CardWindowAction action) {
  const auto delegate = delegate_.lock();
  if (delegate)
    delegate->perform(action);
  releaseLater(delegate);
}

void GtkCardWindowView::show() {
  if (closed_)
    return;
  gtk_window_present(GTK_WINDOW(window_));
}

// Raises the window without asking for the focus, unlike show(), and leaves a hidden one hidden.
void GtkCardWindowView::orderFront() {
  if (closed_ || !gtk_widget_get_visible(window_))
    return;
  if (GdkWindow* window = gtk_widget_get_window(window_))
    gdk_window_raise(window);
}

// Takes effect once; later calls return at the top. The order matters: whether the user was here
// must be asked while the window is still up, and the contents are wiped before it is hidden.
void GtkCardWindowView::close() {
  if (closed_)
    return;
  const bool userWasHere = holdsTheUser(GTK_WINDOW(window_));
  // Nothing of the card stays in widgets that are about to go.
  wipeContents();
  closed_ = true;
  // Signals of ours stop here: the window is gone for the program now.
  g_signal_handlers_disconnect_by_data(window_, this);
  // The window manager would hand the focus to whatever it likes (under Openbox
  // another application's window, since the panel is kept out of the taskbar), and
  // the application would count as left. The window the user came from is asked
  // for the focus while this one still has it, so that no other takes it between.
  if (userWasHere) {
    // The time of the current event shows the window manager that the request comes from the
    // user's own action.
    if (GtkWindow* previous = previousWindow(application_, GTK_WINDOW(window_)))
      gtk_window_present_with_time(previous, gtk_get_current_event_time());
  }
  gtk_widget_hide(window_);
  // Destruction waits for the main loop, so a handler still running for one of these widgets can
  // finish first. The callback uses only this extra reference and never the view, which may be
  // gone by then.
  GtkWidget* window = GTK_WIDGET(g_object_ref(window_));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(data));
        g_object_unref(data);
        return G_SOURCE_REMOVE;
      },
      window, nullptr);
}

bool GtkCardWindowView::isVisible() const {
  return !closed_ && gtk_widget_get_visible(window_);
}

bool GtkCardWindowView::isMiniaturized() const {
  GdkWindow* window = gtk_widget_get_window(window_);
  // A window not yet realized has no GdkWindow and counts as not minimized.
  return window && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED);
}

void GtkCardWindowView::setRemainingTime(const std::string& text, bool low) {
  if (remaining_)
    setColoured(remaining_, text, low ? "#d70015" : "#0064e1");
}

void GtkCardWindowView::setGuidance(const std::string& text) {
  if (guidance_)
    gtk_label_set_text(GTK_LABEL(guidance_), text.c_str());
}

void GtkCardWindowView::setExtensionPromptVisible(bool visible) {
  if (prompt_)
    gtk_widget_set_visible(prompt_, visible);
}

void GtkCardWindowView::setExtensionQuestion(const std::string& text, bool failed) {
  // A null colour returns the question to the theme's own colour after a failure.
  if (question_)
    setColoured(question_, text, failed ? "#d70015" : nullptr);
}

void GtkCardWindowView::setMessage(const std::string& text) {
  gtk_label_set_text(GTK_LABEL(message_), text.c_str());
  // Only the compact form hides an empty message; elsewhere the label stays, so the layout does
  // not jump.
  if (compact_)
    gtk_widget_set_visible(message_, !text.empty());
}

void GtkCardWindowView::setFilename(const std::string& name) {
  // After wipeContents() a late call must not put a name back into the label.
  if (filename_ && !wiped_)
    gtk_label_set_text(GTK_LABEL(filename_), name.c_str());
}

void GtkCardWindowView::showDropZonePreview(PreviewContent* preview) {
  if (!dropZone_ || wiped_)
    return;
  AttachmentDropZoneWidget::showPreview(
      dropZone_, preview ? attachmentPreviewWidget(*preview, protectedCopy_) : nullptr);
}

void GtkCardWindowView::setCompactLayout(bool fileCard, double minimumWidth, double maximumWidth,
                                         double height) {
  if (!compact_ || wiped_ || closed_)
    return;
  // A text view scrolls by itself, so its parent is the scroller directly, with no viewport
  // between. Hiding the scroller keeps the typed memo for when the user switches back.
  if (GtkWidget* memoScroll = memo_ ? gtk_widget_get_parent(memo_) : nullptr)
    gtk_widget_set_visible(memoScroll, !fileCard);
  if (dropZone_)
    gtk_widget_set_visible(dropZone_, fileCard);
  // The body takes what the rest of the form leaves of the fixed height.
  gtk_widget_set_size_request(body_, -1, -1);
  GtkWindow* window = GTK_WINDOW(window_);
  int x = 0, y = 0, width = 0, currentHeight = 0;
  gtk_window_get_position(window, &x, &y);
  gtk_window_get_size(window, &width, &currentHeight);
  GdkGeometry geometry{};
  geometry.min_width = static_cast<int>(minimumWidth);
  geometry.max_width = static_cast<int>(maximumWidth);
  // Equal minimum and maximum fix the height, so the user can change only the width. The hints are
  // set before the resize, which has to fit within them.
  geometry.min_height = geometry.max_height = static_cast<int>(height);
  gtk_window_set_geometry_hints(window, nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  // With limits of 440 and 1200, a width of 400 becomes 440, 800 stays and 1400 becomes 1200; an
  // unknown width starts from 520. The minimum must not exceed the maximum.
  const int newWidth = std::clamp(width > 0 ? width : 520, geometry.min_width, geometry.max_width);
  gtk_window_resize(window, newWidth, geometry.min_height);
  // Positions count from the top-left corner: keeping it keeps the top edge.
  if (gtk_widget_get_visible(window_))
    gtk_window_move(window, x, y);
  gtk_widget_queue_resize(window_);
}

std::string GtkCardWindowView::titleText() const {
  if (!title_ || wiped_)
    return {};
  if (ProtectedCopyTextView::isA(title_))
    return ProtectedCopyTextView::text(title_);
  return gtk_entry_get_text(GTK_ENTRY(title_));
}

std::string GtkCardWindowView::memoText() const {
  return memo_ && !wiped_ ? ProtectedCopyTextView::text(memo_) : std::string();
}

bool GtkCardWindowView::protectChecked() const {
  // Without the checkbox the answer is false.
  return protect_ && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(protect_));
}

int GtkCardWindowView::typeIndex() const {
  // Without a picker the answer is 0, the same as for the memo entry.
  return typePicker_ ? gtk_combo_box_get_active(GTK_COMBO_BOX(typePicker_)) : 0;
}

void GtkCardWindowView::wipeContents() {
  if (wiped_)
    return;
  // Set before the work, so a call that comes back in during the wipe returns at once and the
  // getters already answer with empty text.
  wiped_ = true;
  if (title_) {
    if (ProtectedCopyTextView::isA(title_)) {
      // The copy handling is taken off before the text is wiped; the memo below follows the same
      // order.
      ProtectedCopyTextView::setProtectedCopy(title_, nullptr);
      ProtectedCopyTextView::wipe(title_);
    } else {
      gtk_entry_set_text(GTK_ENTRY(title_), "");
    }
  }
  gtk_window_set_focus(GTK_WINDOW(window_), nullptr);
  wipePreviewWidgets(window_);
  if (dropZone_)
    AttachmentDropZoneWidget::detach(dropZone_);
  if (filename_)
    gtk_label_set_text(GTK_LABEL(filename_), "");
  if (memo_) {
    ProtectedCopyTextView::setProtectedCopy(memo_, nullptr);
    ProtectedCopyTextView::wipe(memo_);
  }
}

GtkWindow* GtkCardWindowView::gtkWindow() const {
  return GTK_WINDOW(window_);
}

std::unique_ptr<CardWindowView> GtkCardWindowViews::makeView(const CardWindowContent& content) {
  // Each call makes a separate window, owned by the caller.
  return std::make_unique<GtkCardWindowView>(application_, content);
}

} // namespace zindle
