/*
 * Keeps the panel's native list in step with the page, the store and the read leases. Installation
 * makes the view, a hidden surface and a ticker; a layout report from the page then sets filter,
 * frame and visibility and ends in a refresh. A refresh compares its inputs with those of the last
 * list built and stops when they are equal. Otherwise it reads the cards under a valid lease,
 * filters, updates and renders the view, and tells the page the new state. Revealed values stay
 * cached between refreshes and are wiped when the list hides or is cleared.
 */
#include "cardlist/native_cards_controller.h"

#include "base/secret_bytes.h"
#include "base/unicode.h"
#include "bridge/dispatcher.h"
#include "bridge/panel_controller.h"
#include "cardlist/native_cards_layout.h"
#include "platform/panel_window.h"
#include "platform/web_view.h"
#include "protection/protection_controller.h"
#include "protection/read_access.h"
#include "storage/card_query.h"

#include <cmath>
#include <utility>

namespace zindle {
namespace {

// Matches the whole seconds in which the time left on a lease is shown and compared.
constexpr Duration kTickerInterval = std::chrono::seconds(1);
constexpr const char* kUngroupedName = "미분류";
constexpr const char* kNoSearchResults = "검색 결과가 없어요.";
constexpr const char* kEmptyGroup = "이 그룹에 첫 카드를 추가해 보세요.";

// The filters "all" and "" are no group ids, so callers rule them out before asking here.
bool hasGroup(const CardStore& cards, const std::string& id) {
  for (const CardGroup& group : cards.groups())
    if (group.id == id)
      return true;
  return false;
}

// Each string is overwritten before the map is cleared, because clearing alone would free the
// memory with the text still in it.
void wipeValues(std::map<std::string, NativeCardsController::NativeCardValue>& values) {
  for (auto& [id, entry] : values)
    wipeString(entry.value);
  values.clear();
}

} // namespace

// `alive_` has a deleter that does nothing, so it owns nothing: it only lets callbacks hold a weak
// pointer that locks as long as the controller exists. With a normal deleter, the reset in the
// destructor would delete the object a second time.
NativeCardsController::NativeCardsController(Services services, StoreState& store,
                                             PanelController& panel, ReadAccess& reads,
                                             ProtectionController& protection,
                                             FilesController& files, CardsController& cards,
                                             CardWindowsController& cardWindows, Host& host)
    : alive_(this, [](NativeCardsController*) {}), services_(services), store_(store),
      panel_(panel), reads_(reads), protection_(protection), files_(files), cards_(cards),
      cardWindows_(cardWindows), host_(host) {}

NativeCardsController::~NativeCardsController() {
  // Replies and windows that outlive the list find it gone from here on.
  alive_.reset();
}

const std::string& NativeCardsController::storeEpoch() const {
  return std::as_const(panel_).state().stateEpoch;
}

// Moving the timer out leaves the member null, so a second call does nothing.
void NativeCardsController::stopTicker() {
  if (auto ticker = std::move(state_.ticker))
    ticker->invalidate();
}

void NativeCardsController::storeReplaced() {
  state_.groupID = "all";
  state_.searchQuery.clear();
  if (state_.view)
    state_.view->setEditing(false);
}

void NativeCardsController::focusCommand(const Json& payload, const ReplyCallback& reply) {
  const std::optional<std::string> direction = stringMember(payload, "direction");
  // A missing direction differs from both words, so it is refused in the same way as an unknown
  // one.
  if (direction != "forward" && direction != "backward")
    return reply(std::nullopt, std::string(kUnsupportedCommand));
  // The surface is asked only while the list is visible; a hidden or never installed list answers
  // false.
  const bool taken =
      state_.visible && state_.surface && state_.surface->takeFocus(*direction == "forward");
  reply(Json(taken), std::nullopt);
}

void NativeCardsController::installNativeCards() {
  NativeCardsState& list = state_;
  PanelWindow* panel = panel_.window();
  // A second call stops here. The view and the surface are made together below, which is why other
  // methods test only the view before they use the surface.
  if (list.view || !panel || !services_.surfaces || !services_.textMeasurer)
    return;
  list.view = std::make_unique<NativeCardsView>(*services_.textMeasurer);
  list.view->onAction = [weak = weakSelf()](const NativeCardAction& action) {
    if (const auto self = weak.lock())
      self->performNativeCardAction(action);
  };
  list.view->onEditingChanged = [weak = weakSelf()] {
    if (const auto self = weak.lock())
      self->refreshNativeCards();
  };
  // The page moves its own focus past the list's place first, so that the view gets
  // the focus back there rather than on that place, which would send it here again.
  list.view->onFocusLeft = [weak = weakSelf()](bool forward) {
    const auto self = weak.lock();
    if (!self)
      return;
    self->panel_.jsEvent("quovin-native-focus-out",
                         Json{{"direction", forward ? "forward" : "backward"}}, [weak] {
                           // The page may answer after the list is gone, so the weak pointer is
                           // locked anew instead of keeping `self` alive in the callback.
                           if (const auto self = weak.lock(); self && self->state_.surface)
                             self->state_.surface->releaseFocus();
                         });
  };
  // Ctrl+F outside the page: the page puts its focus in the search first, then the
  // view takes the keyboard there.
  list.view->onSearchKey = [weak = weakSelf()] {
    const auto self = weak.lock();
    if (!self)
      return;
    self->panel_.jsEvent("quovin-focus-search", Json::object(), [weak] {
      if (const auto self = weak.lock(); self && self->state_.surface)
        self->state_.surface->releaseFocus();
    });
  };
  list.surface = services_.surfaces->make(*panel, *list.view);
  // Stays hidden until a valid layout report has given it a frame.
  list.surface->setHidden(true);
  // The ticker is what brings a countdown or an expired lease into the list when nothing else
  // changes. A tick that finds the same inputs ends early in the refresh.
  list.ticker = services_.scheduler.scheduleTimer(kTickerInterval, true, TimerMode::common,
                                                  [weak = weakSelf()] {
                                                    if (const auto self = weak.lock())
                                                      self->refreshNativeCards();
                                                  });
}

// Only asks: the page's answer arrives separately through receiveNativeCardsLayout.
void NativeCardsController::requestNativeCardsLayout() {
  if (WebView* web = panel_.web())
    web->evaluateScript("window.dispatchEvent(new Event('quovin-native-layout'))", nullptr);
}

void NativeCardsController::receiveNativeCardsLayout(const Json& payload,
                                                     const ReplyCallback& reply) {
  NativeCardsState& list = state_;
  PanelWindow* panel = panel_.window();
  // Outside the native mode the payload is not even parsed, so that case, an invalid report and a
  // page that says "not visible" all take the hiding path below.
  const std::optional<NativeLayoutReport> report =
      usesNativeCards() ? parseNativeLayoutReport(payload) : std::nullopt;
  // The list is placed anew: it is drawn again whatever else changed.
  shown_.reset();
  if (!report || !list.view || !panel) {
    list.visible = false;
    // The revealed values go but the masks stay, so a card masked before the list was hidden is
    // still masked when it returns.
    wipeValues(list.values);
    if (list.view) {
      list.view->clearSensitiveContent();
      list.surface->setHidden(true);
      list.surface->render();
    }
    return reply(Json(false), std::nullopt);
  }

  // The page may name a group the store no longer has; that falls back to "all", while "" is kept
  // as the filter for cards without a group.
  std::string group = report->groupID;
  if (group != "all" && !group.empty() && !(store_.cards && hasGroup(*store_.cards, group)))
    group = "all";
  // Must come before the two assignments below, which would make the old and new filter equal.
  if (group != list.groupID || report->query != list.searchQuery)
    list.view->setEditing(false);
  list.groupID = group;
  list.searchQuery = report->query;

  // The frame is set before the surface is unhidden, so it does not appear at its former place.
  // `visible` must be true before the refresh, which would otherwise hide the list again.
  list.surface->setFrame(nativeListFrame(*report, panel->contentSize()));
  list.visible = true;
  list.surface->setHidden(false);
  refreshNativeCards();
  reply(Json(true), std::nullopt);
}

std::set<std::string> NativeCardsController::nativeCardsPendingIDs() const {
  std::set<std::string> ids;
  for (const auto& [id, marks] : state_.pending)
    if (marks > 0)
      ids.insert(id);
  return ids;
}

// A new id starts at 0, so its first mark makes 1. With two requests in flight the count is 2, and
// the first reply leaves 1: the card is still pending.
void NativeCardsController::markNativeCardPending(const std::string& id) {
  ++state_.pending[id];
}

// An id without marks is ignored, and the entry is removed with its last mark, so counts do not
// fall below zero.
void NativeCardsController::unmarkNativeCardPending(const std::string& id) {
  const auto it = state_.pending.find(id);
  if (it != state_.pending.end() && --it->second <= 0)
    state_.pending.erase(it);
}

// Unlike hiding, this forgets the masks too, so a card unlocked again later starts out revealed.
void NativeCardsController::clearNativeCardsContent() {
  NativeCardsState& list = state_;
  list.masked.clear();
  wipeValues(list.values);
  if (list.view) {
    list.view->clearSensitiveContent();
    list.surface->render();
  }
}

// Rounding up makes the result change once a second: 12.4 and 12.1 both give 13, 11.9 gives 12.
// The order is that of `shownLeases_`, the same in which a refresh stores its seconds, so the two
// vectors can be compared item by item.
std::vector<double> NativeCardsController::shownLeaseSeconds() {
  const bool active = services_.application.isActive();
  const bool windowAvailable = reads_.readWindowAvailable();
  ProtectedReadSessions& leases = reads_.readSessions();
  std::vector<double> seconds;
  seconds.reserve(shownLeases_.size());
  for (const auto& [id, revision] : shownLeases_) {
    const auto lease = leases.entry(id, revision, active, windowAvailable);
    seconds.push_back(lease ? std::ceil(leases.remaining(*lease)) : -1);
  }
  return seconds;
}

// Leaves `leaseSeconds` empty for the caller: before a build it is measured for the leases last
// shown, afterwards it is taken from the list just built.
NativeCardsController::RefreshInputs NativeCardsController::refreshInputs() {
  ProtectedReadSessions& leases = reads_.readSessions();
  RefreshInputs inputs;
  inputs.storeStamp = store_.cards ? store_.cards->changeStamp() : 0;
  inputs.leaseGeneration = leases.generation();
  inputs.viewRevision = state_.view ? state_.view->revision() : 0;
  inputs.active = services_.application.isActive();
  inputs.windowAvailable = reads_.readWindowAvailable();
  inputs.authenticating = protection_.authenticating();
  inputs.unlocked = leases.hasActiveSessions() || !protection_.state().protectedEditors.empty();
  inputs.groupID = state_.groupID;
  inputs.searchQuery = state_.searchQuery;
  inputs.pending = nativeCardsPendingIDs();
  inputs.masked = state_.masked;
  return inputs;
}

void NativeCardsController::updateCopyNotice() {
  NativeCardsState& list = state_;
  if (!list.copyNotice || !list.view)
    return;
  // Another notice has taken the place of ours, so ours is forgotten and the other is left on
  // show.
  if (list.view->notice() != *list.copyNotice) {
    list.copyNotice.reset();
    return;
  }
  const std::optional<double> left = reads_.protectedCopyRemaining();
  std::string text;
  if (left && *left > 0) {
    // Rounded up, so 11.2 seconds read as 12 and the text does not say 0 while the copy is still
    // there. The upper bound keeps the cast within the integer's range.
    const auto seconds = static_cast<long long>(std::ceil(std::min(*left, 1e6)));
    text = "복사했어요. " + std::to_string(seconds) + "초 뒤 클립보드에서 지워져요.";
  }
  if (text == *list.copyNotice)
    return;
  // An empty text means the copy is gone: it replaces the notice in the view, and the stored
  // notice is dropped so that later ticks return at once.
  list.view->showStatus(text, false);
  list.copyNotice = text.empty() ? std::nullopt : std::optional(text);
}

void NativeCardsController::refreshNativeCards() {
  NativeCardsState& list = state_;
  if (!list.view || !store_.cards)
    return;
  // Comes before the early returns below, so the countdown goes on even when the list is hidden or
  // unchanged.
  updateCopyNotice();
  const CardStore& cards = *store_.cards;
  if (!list.visible || !usesNativeCards()) {
    // Without the reset, a list shown again with equal inputs would be taken as already drawn and
    // stay empty.
    shown_.reset();
    wipeValues(list.values);
    // The ticker keeps coming while the list is hidden: a list already hidden and
    // wiped is left alone.
    if (list.surface->isHidden() && list.view->reads().empty())
      return;
    list.view->clearSensitiveContent();
    list.surface->setHidden(true);
    list.surface->render();
    return;
  }

  // A publication, the page's read updates and the ticker may all ask within one
  // change; the list is built from the whole sanitized state only once for it.
  RefreshInputs inputs = refreshInputs();
  inputs.leaseSeconds = shownLeaseSeconds();
  // An empty `shown_` equals no inputs, so the first refresh and the one after a layout report get
  // past this point.
  if (shown_ == inputs)
    return;
  ++builds_;

  Json state = cards.sanitizedState();
  const Json* content = objectMember(state, "privateContent");
  const Json* items = content ? arrayMember(*content, "items") : nullptr;
  // `items` may point to this array, so it has to live as long as the loops below.
  const Json noItems = Json::array();
  if (!items)
    items = &noItems;

  const bool active = inputs.active;
  const bool windowAvailable = inputs.windowAvailable;
  std::map<std::string, NativeCardRead> reads;
  std::map<std::string, NativeCardValue> values;
  std::set<std::string> itemIDs;
  std::vector<std::pair<std::string, std::string>> leasesShown;
  std::vector<double> leaseSeconds;
  std::vector<ProtectedReadSessions::Revoked> unreadable;
  for (const Json& item : *items) {
    const std::optional<std::string> id = stringMember(item, "id");
    if (!id)
      continue;
    // Collected for every card with an id, before the checks that skip cards: masks are pruned by
    // this set, and a card whose lease has ended must keep its mask.
    itemIDs.insert(*id);
    // Only a protected card has reads; looking every card up by id would cost the
    // refresh of a long list the square of its length.
    if (!boolMember(item, "protected"))
      continue;
    const std::optional<std::string> revision = cards.protectedCards().protectedRevision(*id);
    if (!revision)
      continue;
    // A card without a valid lease gets no read, and its cached value is not carried over, so it
    // is wiped with the old map below.
    const auto lease = reads_.readSessions().entry(*id, revision, active, windowAvailable);
    if (!lease)
      continue;
    const double remaining = std::ceil(reads_.readSessions().remaining(*lease));
    // A masked card is not decrypted and drops out of the cache; unmasking reads it again. It
    // still counts as a shown lease, so its countdown goes on.
    if (list.masked.count(*id)) {
      reads[*id] = {"", remaining, true};
      leasesShown.emplace_back(*id, *revision);
      leaseSeconds.push_back(remaining);
      continue;
    }
    std::string value;
    const auto cached = list.values.find(*id);
    // A new lease or a changed revision makes the cached text stale, and the card is then read
    // again with the lease's key.
    if (cached != list.values.end() && cached->second.leaseID == lease->leaseID &&
        cached->second.revision == *revision) {
      value = cached->second.value;
    } else {
      const SecretBytes* key = lease->key.get();
      if (!key)
        continue;
      try {
        ProtectedCard read = cards.protectedCards().readProtectedMetadata(*id, *key);
        Json* shown = &read.card["value"];
        if (!shown->is_string())
          continue;
        // Taken out of the card rather than copied; the card wipes what is left.
        value = std::move(shown->get_ref<std::string&>());
      } catch (...) {
        // A lease whose card does not open would only keep the key in memory.
        const auto ended = reads_.readSessions().invalidateLease(*lease);
        // Only gathered here: revoking inside the loop would refresh the list from within and
        // replace `list.values` while this loop still uses it.
        unreadable.insert(unreadable.end(), ended.begin(), ended.end());
        continue;
      }
    }
    // Checked again because the lease may have run out while the card was being read.
    if (!reads_.validReadSession(*lease)) {
      wipeString(value);
      continue;
    }
    // The cache takes a copy before the value is moved into `reads`; in the other order it would
    // keep a moved-from string.
    values[*id] = {lease->leaseID, *revision, value};
    reads[*id] = {std::move(value), remaining, false};
    leasesShown.emplace_back(*id, *revision);
    leaseSeconds.push_back(remaining);
  }
  if (!unreadable.empty()) {
    // The revocation refreshes the list again, without those leases.
    wipeValues(values);
    for (auto& [id, read] : reads)
      wipeString(read.value);
    reads_.revokeReadSessions(unreadable);
    return;
  }
  // The old cache is wiped only now, since the loop above still copied values from it.
  wipeValues(list.values);
  list.values = std::move(values);
  std::erase_if(list.masked, [&itemIDs](const std::string& id) { return !itemIDs.count(id); });

  // The chosen group may have been deleted since the page last reported its filter.
  if (list.groupID != "all" && !list.groupID.empty() && !hasGroup(cards, list.groupID))
    list.groupID = "all";
  const std::string query(unicode::trimmed(list.searchQuery));
  const bool filtered = !query.empty() || list.groupID != "all";

  std::map<std::string, std::string> groupNames;
  if (!query.empty())
    for (const CardGroup& group : cards.groups())
      groupNames.emplace(group.id, group.name);
  Json shown = Json::array();
  for (const Json& item : *items) {
    const std::optional<std::string> id = stringMember(item, "id");
    // A view into `reads`, which must stay unchanged until the matching is done. It is unset for a
    // masked card, so a search cannot match its hidden value.
    std::optional<std::string_view> revealed;
    if (id) {
      const auto read = reads.find(*id);
      if (read != reads.end() && !read->second.masked)
        revealed = read->second.value;
    }
    if (!CardQuery::matches(item, list.groupID, list.searchQuery, revealed))
      continue;
    Json card = item;
    if (!query.empty()) {
      const std::string groupID = stringMember(item, "groupID").value_or("");
      const auto name = groupNames.find(groupID);
      // Only search results carry a group name; a card whose group is absent or has no name gets
      // the ungrouped label.
      card["groupName"] =
          name == groupNames.end() || name->second.empty() ? kUngroupedName : name->second;
    }
    shown.push_back(std::move(card));
  }

  const Json* radius = content ? member(*content, "radius") : nullptr;
  const Json* spacing = content ? member(*content, "spacing") : nullptr;
  // The search decides first: a query without matches inside an empty group gives the search
  // message, not the group's.
  const std::string empty = !query.empty()          ? kNoSearchResults
                            : list.groupID == "all" ? NativeCardsView::kDefaultEmptyMessage
                                                    : kEmptyGroup;
  list.view->update(shown, reads, nativeCardsPendingIDs(), protection_.authenticating(),
                    radius && radius->is_number() ? radius->get<double>() : 14,
                    spacing && spacing->is_number() ? spacing->get<double>() : 10, !filtered,
                    empty);
  // Wiped only after the view was updated from them; the cache keeps its own copies for the next
  // refresh.
  for (auto& [id, read] : reads)
    wipeString(read.value);
  wipeJson(shown);
  list.surface->render();

  // Reached only when a list was really built, so ticks that change nothing send the page no
  // event.
  panel_.jsEvent("quovin-native-cards-state",
                 Json{{"unlocked", reads_.readSessions().hasActiveSessions() ||
                                       !protection_.state().protectedEditors.empty()},
                      {"pending", !nativeCardsPendingIDs().empty() || protection_.authenticating()},
                      {"filtered", filtered},
                      {"editing", list.view->isEditing()}},
                 nullptr);

  shownLeases_ = std::move(leasesShown);
  // Taken again rather than reusing `inputs`, because this refresh may itself have changed the
  // group, the masks and the view's revision. With the old inputs the next tick would see a
  // difference and build the same list again.
  shown_ = refreshInputs();
  shown_->leaseSeconds = std::move(leaseSeconds);
}

} // namespace zindle
