// The store's mutations against the bare durable sealed write of the same document
// (seal, write, fsync, rename, folder fsync): what the store adds to a save.
#include "bench_documents.h"

#include "storage/card_store.h"

#include <filesystem>

namespace zindle {
namespace {

using bench::atDocumentSizes;
using bench::BareDurableSealedWrite;
using bench::BareSealedWrite;
using bench::benchFolder;
using bench::cardAt;
using bench::documentOf;

void UpsertUnprotected(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const auto dir = benchFolder();
  Vault vault(dir, randomKey());
  CardStore store(vault, documentOf(cards));
  // The card in the middle changes back and forth, so the document keeps its size.
  const Json edits[] = {cardAt(cards / 2, 'x'), cardAt(cards / 2, 'y')};
  std::size_t n = 0;
  for (auto _ : state)
    store.upsertUnprotected(edits[n++ % 2]);
  std::filesystem::remove_all(dir);
}

// Deletes the last card; putting it back is not measured.
void DeleteCards(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const auto dir = benchFolder();
  Vault vault(dir, randomKey());
  CardStore store(vault, documentOf(cards));
  const Json last = cardAt(cards - 1, 'z');
  const std::vector<std::string> ids = {last["id"].get<std::string>()};
  for (auto _ : state) {
    store.deleteCards(ids);
    state.PauseTiming();
    store.upsertUnprotected(last);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}

// Swaps the first and the last card, back and forth.
void Reorder(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const auto dir = benchFolder();
  Vault vault(dir, randomKey());
  CardStore store(vault, documentOf(cards));
  std::vector<std::string> orders[2];
  for (int i = 0; i < cards; ++i)
    orders[0].push_back("card-" + std::to_string(i));
  orders[1] = orders[0];
  std::swap(orders[1].front(), orders[1].back());
  std::size_t n = 1;
  for (auto _ : state)
    store.reorder(orders[n++ % 2]);
  std::filesystem::remove_all(dir);
}

void SetPinned(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const auto dir = benchFolder();
  Vault vault(dir, randomKey());
  CardStore store(vault, documentOf(cards));
  const std::string id = "card-" + std::to_string(cards / 2);
  std::size_t n = 0;
  for (auto _ : state)
    store.setPinned(id, n++ % 2 == 0);
  std::filesystem::remove_all(dir);
}

// A store of `cards` cards with one group; its id.
std::string withGroup(CardStore& store) {
  store.manageGroups({{"action", "create"}, {"name", "그룹"}});
  return store.groups().front().id;
}

// Renames the one group, back and forth.
void RenameGroup(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const auto dir = benchFolder();
  Vault vault(dir, randomKey());
  CardStore store(vault, documentOf(cards));
  const std::string id = withGroup(store);
  std::size_t n = 0;
  for (auto _ : state)
    store.manageGroups({{"action", "rename"}, {"id", id}, {"name", n++ % 2 ? "그룹" : "모임"}});
  std::filesystem::remove_all(dir);
}

// Moves the card in the middle into the group and out again.
void MoveToGroup(benchmark::State& state) {
  const int cards = static_cast<int>(state.range(0));
  const auto dir = benchFolder();
  Vault vault(dir, randomKey());
  CardStore store(vault, documentOf(cards));
  const std::string id = withGroup(store);
  const Json ids = Json::array({"card-" + std::to_string(cards / 2)});
  std::size_t n = 0;
  for (auto _ : state)
    store.manageGroups({{"action", "move"}, {"ids", ids}, {"groupID", n++ % 2 ? "" : id}});
  std::filesystem::remove_all(dir);
}

BENCHMARK(UpsertUnprotected)->Apply(atDocumentSizes);
BENCHMARK(DeleteCards)->Apply(atDocumentSizes);
BENCHMARK(Reorder)->Apply(atDocumentSizes);
BENCHMARK(SetPinned)->Apply(atDocumentSizes);
BENCHMARK(RenameGroup)->Apply(atDocumentSizes);
BENCHMARK(MoveToGroup)->Apply(atDocumentSizes);
BENCHMARK(BareSealedWrite)->Apply(atDocumentSizes);
BENCHMARK(BareDurableSealedWrite)->Apply(atDocumentSizes);

} // namespace
} // namespace zindle

int main(int argc, char** argv) {
  return zindle::bench::runAgainstBareDurableWrite(
      argc, argv,
      {"UpsertUnprotected", "DeleteCards", "Reorder", "SetPinned", "RenameGroup", "MoveToGroup"});
}
