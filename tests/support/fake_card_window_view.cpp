/*
 * Keeps the state of a card window in plain fields and turns simulated user actions into delegate
 * calls. The factory hands ownership of each view to the caller but keeps a raw pointer in its
 * live list, which the view's destructor removes, so the factory must outlive its views. Closing
 * is final: afterwards show, press and copySelection do nothing.
 */
#include "support/fake_card_window_view.h"

#include "base/secret_bytes.h"

#include <algorithm>

namespace zindle::test {

// The shown values start as copies of the content and then change separately through the setters;
// a missing filename becomes empty and a missing type index 0.
FakeCardWindowView::FakeCardWindowView(FakeCardWindowViews& owner, const CardWindowContent& content)
    : content(content), title(content.title), memo(content.memoText),
      filename(content.filename.value_or("")), protect(content.protectChecked),
      type(content.typeIndex.value_or(0)), remainingTime(content.remainingTime),
      guidance(content.guidance), promptVisible(false), question(content.extensionQuestion),
      message(content.message), owner_(owner) {}

FakeCardWindowView::~FakeCardWindowView() {
  std::erase(owner_.live, this);
}

void FakeCardWindowView::show() {
  if (closed)
    return;
  visible = true;
  ++shows;
}

void FakeCardWindowView::orderFront() {
  if (!closed)
    ++frontOrders;
}

void FakeCardWindowView::close() {
  visible = false;
  closed = true;
}

void FakeCardWindowView::wipeContents() {
  // As the real views do: what they showed goes wiped, not merely dropped.
  wiped = true;
  // Both copies of the title and memo are wiped, the shown one and the one inside the content.
  for (std::string* text : {&title, &memo, &filename, &content.title, &content.memoText})
    wipeString(*text);
  content.preview = nullptr;
  content.dropZone = nullptr;
}

void FakeCardWindowView::userClose() {
  if (closed)
    return;
  // As in a real window's signal: the window stays alive until the report returned.
  const auto delegate = delegate_.lock();
  // The delegate can veto a user's close; without one the window just closes. A direct close()
  // never asks.
  if (delegate && !delegate->windowShouldClose())
    return;
  close();
}

void FakeCardWindowView::press(CardWindowAction action) {
  if (closed)
    return;
  const auto delegate = delegate_.lock();
  if (delegate)
    delegate->perform(action);
}

bool FakeCardWindowView::copySelection(const std::string& text) {
  if (closed || text.empty())
    return false;
  // An installed protected copy decides alone: if it returns false, the pasteboard is not tried.
  if (content.protectedCopy)
    return content.protectedCopy(text);
  return pasteboard && pasteboard->writeString(text);
}

std::vector<std::string> FakeCardWindowView::buttonTitles() const {
  std::vector<std::string> titles;
  for (const auto& button : content.buttons)
    titles.push_back(button.title);
  return titles;
}

std::unique_ptr<CardWindowView> FakeCardWindowViews::makeView(const CardWindowContent& content) {
  auto view = std::make_unique<FakeCardWindowView>(*this, content);
  view->pasteboard = pasteboard;
  live.push_back(view.get());
  ++made;
  return view;
}

} // namespace zindle::test
