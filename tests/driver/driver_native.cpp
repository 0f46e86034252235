// Driver ops for the native card list: what it shows ("nativeList"), a click on a
// row's button, a selection copy or any other action ("nativeAction"), a toolbar
// button ("nativeToolbar"), the group menu ("nativeMenu"), a drop of a dragged card
// ("nativeDrop") and an arrow key on a handle ("nativeKey").
#include "cardlist/native_cards_controller.h"
#include "driver/driver.h"

namespace zindle::test {
namespace {

using Part = NativeCardPart;
using Kind = NativeCardAction::Kind;

const std::map<std::string, Part>& rowButtons() {
  static const std::map<std::string, Part> buttons = {
      {"edit", Part::editButton},           {"pin", Part::pinButton},
      {"copy", Part::copyButton},           {"preview", Part::previewButton},
      {"revealSource", Part::folderButton}, {"export", Part::exportButton},
      {"unlock", Part::unlockButton},       {"toggleMask", Part::maskButton},
      {"lock", Part::lockButton},
  };
  return buttons;
}

const std::map<std::string, NativeToolbarButton>& toolbarButtons() {
  static const std::map<std::string, NativeToolbarButton> buttons = {
      {"add", NativeToolbarButton::add},
      {"edit", NativeToolbarButton::edit},
      {"selectAll", NativeToolbarButton::selectAll},
      {"moveGroup", NativeToolbarButton::moveGroup},
      {"delete", NativeToolbarButton::delete_},
  };
  return buttons;
}

// The parts of a row that are shown, by name.
Json shownParts(const NativeCardRow& row) {
  static const char* names[kNativeCardPartCount] = {
      "title",   "protection", "fileIcon", "filename", "mask",       "body", "countdown",
      "group",   "divider",    "select",   "handle",   "edit",       "pin",  "copy",
      "preview", "folder",     "export",   "unlock",   "maskButton", "lock"};
  Json shown = Json::array();
  for (std::size_t i = 0; i < kNativeCardPartCount; ++i)
    if (!row.state().hidden[i] && i != NativeCardRow::index(Part::title))
      shown.push_back(i >= kNativeCardFirstButton && !row.state().enabled[i]
                          ? std::string(names[i]) + "(off)"
                          : std::string(names[i]));
  return shown;
}

} // namespace

void Driver::addNativeOps() {
  // {"nativeList": {"visible", "frame", "editing", "busy", "notice", "error", "empty",
  // "toolbar": {name: title or "-" hidden, "(off)" when disabled}, "rows": [{id,
  // title, body, filename, countdown, shown parts}]}}
  ops_["nativeList"] = [this](const Json&) {
    const auto& list = app_->nativeCardsController().state();
    if (!list.view)
      return print({{"driverError", "no native list"}});
    const NativeCardsView& view = *list.view;
    const FakeNativeCardsSurface* surface = fakes_.fakeNativeCardsSurfaces.last();
    Json toolbar = Json::object();
    for (const auto& [name, button] : toolbarButtons()) {
      const auto& state = view.toolbarButton(button);
      toolbar[name] = state.hidden ? "-" : state.title + (state.enabled ? "" : "(off)");
    }
    Json rows = Json::array();
    for (const std::string& id : view.orderedIDs()) {
      const NativeCardRow* row = view.row(id);
      if (!row)
        continue;
      const auto& s = row->state();
      Json entry = {{"id", id}, {"title", s.title}, {"shown", shownParts(*row)}};
      if (!row->isHidden(Part::body))
        entry["body"] = s.bodyText;
      if (!s.filename.empty())
        entry["filename"] = s.filename;
      if (!s.countdown.empty())
        entry["countdown"] = s.countdown;
      if (!s.groupName.empty())
        entry["group"] = s.groupName;
      if (s.selected)
        entry["selected"] = true;
      rows.push_back(std::move(entry));
    }
    const Rect frame = surface ? surface->frame : Rect{};
    print({{"nativeList",
            {{"visible", list.visible && surface && !surface->hidden},
             {"frame", {frame.x, frame.y, frame.width, frame.height}},
             {"editing", view.isEditing()},
             {"busy", view.isBusy()},
             {"notice", view.notice()},
             {"error", view.noticeIsError()},
             {"empty", view.emptyLabelHidden() ? Json() : Json(view.emptyMessage())},
             {"toolbar", toolbar},
             {"rows", rows}}}});
  };

  // {"op": "nativeAction", "click": BUTTON, "id": ID} clicks a row's button;
  // {"select": true/false, "id"} its checkbox; {"copySelection": {"start", "length",
  // "text"}, "id"} copies from its body; {"raise": ACTION} hands any action
  // ({"kind": "reorder", "ids": [...]}, ...) to the controller as the list would.
  ops_["nativeAction"] = [this](const Json& line) {
    auto& list = app_->nativeCardsController().state();
    if (!list.view)
      return print({{"driverError", "no native list"}});
    const std::string id = stringMember(line, "id").value_or("");
    if (const auto click = stringMember(line, "click")) {
      const auto button = rowButtons().find(*click);
      if (button == rowButtons().end())
        return print({{"driverError", "unknown row button: " + *click}});
      return list.view->rowButtonClicked(id, button->second);
    }
    if (const Json* select = member(line, "select"); select && select->is_boolean())
      return list.view->rowSelectionChanged(id, select->get<bool>());
    if (const Json* copy = objectMember(line, "copySelection")) {
      return list.view->rowSelectionCopied(id, copy->value("start", 0), copy->value("length", 0),
                                           copy->value("text", ""));
    }
    if (const Json* raise = objectMember(line, "raise")) {
      static const std::map<std::string, Kind> kinds = {{"add", Kind::add},
                                                        {"reorder", Kind::reorder},
                                                        {"delete", Kind::delete_},
                                                        {"moveGroup", Kind::moveGroup}};
      const auto kind = kinds.find(raise->value("kind", ""));
      if (kind == kinds.end())
        return print({{"driverError", "raise takes add, reorder, delete or moveGroup"}});
      NativeCardAction action =
          kind->second == Kind::add
              ? NativeCardAction::add(raise->value("type", "text"))
              : NativeCardAction::forCards(
                    kind->second,
                    stringArrayMember(*raise, "ids").value_or(std::vector<std::string>{}));
      return app_->nativeCardsController().performNativeCardAction(action);
    }
    print({{"driverError", "nativeAction needs click, select, copySelection or raise"}});
  };

  // {"op": "nativeToolbar", "button": NAME}
  ops_["nativeToolbar"] = [this](const Json& line) {
    auto& list = app_->nativeCardsController().state();
    const auto name = stringMember(line, "button").value_or("");
    const auto button = toolbarButtons().find(name);
    if (!list.view || button == toolbarButtons().end())
      return print({{"driverError", "no such toolbar button: " + name}});
    list.view->toolbarClicked(button->second);
    if (list.surface)
      list.surface->render();
  };

  // The open group menu: {"nativeMenu": [titles], "at": [x, y]}; with "choose":
  // TITLE that item is chosen, with "dismiss": true the menu goes without a choice.
  ops_["nativeMenu"] = [this](const Json& line) {
    FakeNativeCardsSurface* surface = fakes_.fakeNativeCardsSurfaces.last();
    if (!surface || surface->menus.empty())
      return print({{"driverError", "no native menu is open"}});
    auto& open = surface->menus.back();
    if (const auto title = stringMember(line, "choose")) {
      for (std::size_t i = 0; i < open.menu.items.size(); ++i)
        if (open.menu.items[i].title == *title)
          return surface->chooseMenuItem(i);
      return print({{"driverError", "no native menu item: " + *title}});
    }
    if (boolMember(line, "dismiss")) {
      auto dismissed = std::move(open.dismissed);
      surface->menus.pop_back();
      if (dismissed)
        dismissed();
      return;
    }
    Json titles = Json::array();
    for (const MenuItem& item : open.menu.items)
      titles.push_back(item.title);
    print({{"nativeMenu", titles}, {"at", {open.point.x, open.point.y}}});
  };

  // {"op": "nativeDrop", "id": ID, "y": Y, "foreign": false}: the list's drag of that
  // card dropped at height Y of the document (or a drag from elsewhere); prints
  // {"dropAccepted": bool}.
  ops_["nativeDrop"] = [this](const Json& line) {
    auto& list = app_->nativeCardsController().state();
    if (!list.view)
      return print({{"driverError", "no native list"}});
    const std::string id = stringMember(line, "id").value_or("");
    const bool own = !boolMember(line, "foreign");
    if (!list.view->dragOperation(own, id))
      return print({{"dropAccepted", false}});
    print({{"dropAccepted", list.view->acceptDrag(own, id, line.value("y", 0.0))}});
  };

  // {"op": "nativeKey", "id": ID, "key": "up" or "down"} on the card's handle.
  ops_["nativeKey"] = [this](const Json& line) {
    auto& list = app_->nativeCardsController().state();
    if (!list.view)
      return print({{"driverError", "no native list"}});
    const auto key = stringMember(line, "key").value_or("");
    if (key != "up" && key != "down")
      return print({{"driverError", "nativeKey takes up or down"}});
    list.view->moveByKey(stringMember(line, "id").value_or(""), key == "up" ? -1 : 1);
  };
}

} // namespace zindle::test
