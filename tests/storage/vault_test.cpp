/*
 * Runs the vault against a real temporary folder, from names and folder checks through sealing and
 * state documents to the atomic replacement of files. Where a failed write is tested, good content
 * is saved first and the fault is set after it, so that the old content can be looked for
 * afterwards. Results are read both through the vault and with slurp(), which shows the sealed
 * bytes as they lie on disk. Failing system calls come from a FaultyFileSystem passed as the
 * vault's third argument. The key tests at the end need no folder, just a FakeKeychain.
 */
#include "storage/vault.h"

#include "support/fake_keychain.h"
#include "support/faulty_file_system.h"
#include "support/store_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zindle::vault_test {
namespace {

namespace fs = std::filesystem;
using test::expectUserFailure;
using test::TempDir;

// Goes round the vault, so a sealed file comes back as ciphertext. A missing file gives an empty
// string, not an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The checks for leftovers rest on this prefix. If the vault's temporaries were named otherwise,
// the list would be empty whatever was left behind, so the two must change together.
std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(".write-"))
      found.push_back(entry.path().filename());
  return found;
}

// The marker keeps a missing file apart from an empty one in comparisons.
std::string str(const std::optional<Bytes>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
}

class VaultTest : public ::testing::Test {
protected:
  // Declared before dir, whose initializer uses it. The folder dir itself is not made here:
  // constructing a Vault makes it, so tests that place things inside it build the vault first.
  TempDir temp;
  fs::path dir = temp / "Tindlebox";
};

TEST_F(VaultTest, StorageNames) {
  Vault vault(dir, randomKey());
  // 200 characters is the longest valid name; the case with one more must fail.
  const std::string longest(200, 'a');
  // The name with a NUL is built with its length, 3, since a plain literal would end at the NUL
  // and test the valid name "a". Dots are refused when they are the whole name, "." or "..", but
  // "..file" is an ordinary name.
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {
      {longest, true},
      {".hidden", true},
      {"state.vault", true},
      {"ABC-def.file", true},
      {longest + "a", false},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a b", false},
      {"café", false},
      {"카드", false},
      {std::string("a\0b", 3), false},
      {"a_b", false},
      {"..file", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Vault::isStorageName(c.name), c.valid) << c.name;
    if (c.valid) {
      // No file of that name exists yet, so a valid name gets its path whether or not something is
      // stored there.
      EXPECT_EQ(vault.fileURL(c.name), dir / c.name);
    } else {
      expectUserFailure([&] { vault.fileURL(c.name); }, "잘못된 저장 이름");
    }
  }
}

TEST_F(VaultTest, ItemsThatAreNotRegularFilesAreRefused) {
  Vault vault(dir, randomKey());
  std::ofstream(temp / "outside") << "x";
  fs::create_directory(dir / "folder");
  fs::create_symlink(temp / "outside", dir / "link");
  // A check that follows links would find nothing here and take the name for free. The link itself
  // has to be looked at, or a write could create its target outside the folder.
  fs::create_symlink(temp / "missing", dir / "dangling");
  for (const char* name : {"folder", "link", "dangling"}) {
    expectUserFailure([&] { vault.fileURL(name); }, "저장 파일 경로가 올바르지 않아요.");
    expectUserFailure([&] { vault.read(name); }, "저장 파일 경로가 올바르지 않아요.");
    expectUserFailure([&] { vault.write(asBytes("x"), name); },
                      "저장 파일 경로가 올바르지 않아요.");
  }
  // The refusals must come before any effect: the target of the good link keeps its content, and
  // the target of the dangling one is not created.
  EXPECT_EQ(slurp(temp / "outside"), "x");
  EXPECT_FALSE(fs::exists(temp / "missing"));
  fs::remove(dir / "folder");
  // Something that is not a file under the state's name must not pass for a missing state, which
  // would load as the default document.
  fs::create_directory(dir / "state.vault");
  expectUserFailure([&] { vault.loadState(); }, "저장 파일 경로가 올바르지 않아요.");
}

TEST_F(VaultTest, FolderIsCreatedOrNarrowedAndNonFoldersAreRefused) {
  // Neither "a" nor "b" exists, so the parents are created too.
  Vault created(temp / "a" / "b" / "Tindlebox", randomKey());
  EXPECT_EQ(fs::status(temp / "a" / "b" / "Tindlebox").permissions() & fs::perms::all,
            fs::perms::owner_all);

  fs::create_directory(dir);
  // Set explicitly, so that the starting mode is 0755 whatever the umask of the test run is.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  Vault narrowed(dir, randomKey());
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

  std::ofstream(temp / "file") << "x";
  expectUserFailure([&] { Vault(temp / "file", randomKey()); }, "저장 폴더가 올바르지 않아요.");
  fs::create_directory(temp / "real");
  // The link leads to a proper folder and is refused all the same: the path itself has to be a
  // folder.
  fs::create_directory_symlink(temp / "real", temp / "linked");
  expectUserFailure([&] { Vault(temp / "linked", randomKey()); }, "저장 폴더가 올바르지 않아요.");
}

TEST_F(VaultTest, ReadsWritesAndOpensWithAnIndependentOpenSsl) {
  SecretBytes key = randomKey();
  // The vault gets a clone, so the test keeps the key to open the file with OpenSSL below.
  Vault vault(dir, key.clone());
  // A missing file is an empty optional from both readers, not a failure.
  EXPECT_FALSE(vault.read("absent.file"));
  EXPECT_FALSE(vault.readSealed("absent.file"));

  vault.write(asBytes("첫 번째 내용"), "A.file");
  EXPECT_EQ(str(vault.read("A.file")), "첫 번째 내용");
  const std::string first = slurp(dir / "A.file");
  vault.write(asBytes("첫 번째 내용"), "A.file");
  EXPECT_NE(slurp(dir / "A.file"), first) << "a fresh nonce for every write";
  EXPECT_EQ(fs::status(dir / "A.file").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The layout is nonce(12) | ciphertext | tag(16), AES-256-GCM, no associated data.
  const std::string raw = slurp(dir / "A.file");
  // The text is 17 bytes in UTF-8, so the file has 12 + 17 + 16 = 45. This is an ASSERT because
  // the pointer arithmetic and the subtraction of 28 below rely on it.
  ASSERT_EQ(raw.size(), 12 + std::string("첫 번째 내용").size() + 16);
  auto* u = reinterpret_cast<const unsigned char*>(raw.data());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string plain(raw.size() - 28, '\0');
  int len = 0;
  // GCM in OpenSSL takes a 12-byte nonce by default, so no length is set; u points at the nonce,
  // which starts the file.
  ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), u), 1);
  ASSERT_EQ(EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, u + 12,
                              static_cast<int>(plain.size())),
            1);
  // The tag is the last 16 bytes and has to be set before the final call, which compares it.
  ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16,
                                const_cast<unsigned char*>(u + raw.size() - 16)),
            1);
  unsigned char tail[16];
  // GCM has no output left at this point. The call returns 1 just when the tag matches, and that
  // is what proves the key, the nonce and the layout.
  EXPECT_EQ(EVP_DecryptFinal_ex(ctx, tail, &len), 1);
  EVP_CIPHER_CTX_free(ctx);
  EXPECT_EQ(plain, "첫 번째 내용");

  // The sealed pair takes and gives bytes as they are: the file holds exactly the 9 bytes given,
  // with no nonce or tag added.
  vault.writeSealed(asBytes("raw bytes"), "B.protected");
  EXPECT_EQ(str(vault.readSealed("B.protected")), "raw bytes");
  EXPECT_EQ(slurp(dir / "B.protected"), "raw bytes");
}

TEST_F(VaultTest, LoadStateDefaultsCorruptionAndTampering) {
  SecretBytes key = randomKey();
  Vault vault(dir, key.clone());
  EXPECT_EQ(vault.loadState(), Json::parse(R"({"privateContent":{"items":[],"calendar":[],
            "bookmarks":[],"todos":[]}})"));
  EXPECT_TRUE(fs::is_empty(dir)) << "the default document is not written back";

  Json doc = {{"privateContent", {{"items", Json::array({{{"id", "1"}, {"title", "가"}}})}}},
              {"b", 1},
              {"a", true}};
  vault.saveState(doc);
  EXPECT_EQ(vault.loadState(), doc);
  // Compact text with sorted keys.
  EXPECT_EQ(str(vault.read("state.vault")),
            R"({"a":true,"b":1,"privateContent":{"items":[{"id":"1","title":"가"}]}})");

  // Valid JSON whose top level is not an object counts as damaged, just as broken text does.
  for (const char* top : {"[]", "\"text\"", "3"}) {
    vault.write(asBytes(top), "state.vault");
    expectUserFailure([&] { vault.loadState(); }, "저장된 정보 형식이 손상되었어요.");
  }
  vault.write(asBytes("{not json"), "state.vault");
  EXPECT_THROW(vault.loadState(), Failure);

  vault.saveState(doc);
  std::string raw = slurp(dir / "state.vault");
  // Byte 20 lies behind the 12-byte nonce, so this flips a bit in the ninth byte of ciphertext.
  // The failure has to come from the tag check, hence the crypto domain expected below.
  raw[20] ^= 0x40;
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the load.
  std::ofstream(dir / "state.vault", std::ios::binary | std::ios::trunc) << raw;
  try {
    vault.loadState();
    ADD_FAILURE() << "tampered state opened";
  } catch (const Failure& f) {
    EXPECT_EQ(f.domain(), kCryptoErrorDomain);
  }
  Vault other(dir, randomKey());
  // Saved afresh first, since the tampered file would fail under any key. Now the other vault's
  // different key is the sole reason left.
  vault.saveState(doc);
  EXPECT_THROW(other.loadState(), Failure);
}

// A document is at most kMaxJsonDepth levels deep: deeper ones would crash the
// recursive serializer, so they are neither loaded nor saved.
TEST_F(VaultTest, NestingIsBoundedOnLoadAndSave) {
  Vault vault(dir, randomKey());
  // An object holding arrays, `depth` levels in all, and brackets inside a string,
  // which do not count.
  auto document = [](std::size_t depth) {
    Json inner = Json::array();
    // The object is level 1 and the empty array level 2, so the loop adds depth - 2 arrays. For a
    // depth of 4 it runs twice: the object, then three arrays.
    for (std::size_t level = 2; level < depth; ++level)
      inner = Json::array({std::move(inner)});
    return Json{{"a", std::move(inner)}, {"b", std::string(kMaxJsonDepth * 2, '[')}};
  };
  const Json atBound = document(kMaxJsonDepth);
  vault.saveState(atBound);
  EXPECT_EQ(vault.loadState(), atBound);

  for (const std::size_t depth : {kMaxJsonDepth + 1, std::size_t{100'000}, std::size_t{300'000}}) {
    // Built as text, since saveState would refuse such a document. The object and depth - 1 nested
    // arrays make depth levels: for 5, one brace and four brackets.
    const std::string text =
        "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    // write() takes any bytes, so the depth is met for the first time when loading.
    vault.write(asBytes(text), "state.vault");
    expectUserFailure([&] { vault.loadState(); }, "저장된 정보 형식이 손상되었어요.");
  }

  // The loop above left a document that can't be loaded. A good one is put back so that the
  // refused saves below have something to leave untouched.
  vault.saveState(atBound);
  for (const std::size_t depth : {kMaxJsonDepth + 1, std::size_t{60'000}}) {
    try {
      vault.saveState(document(depth));
      ADD_FAILURE() << depth << " levels saved";
    } catch (const Failure& f) {
      EXPECT_EQ(f.domain(), "JSON");
    }
  }
  EXPECT_EQ(vault.loadState(), atBound);
}

// Taking an unreadable state for a missing one would open the app with the default document, and
// the next save would then replace the user's cards.
TEST_F(VaultTest, UnreadableStateIsAnErrorNotAnEmptyStore) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads files regardless of their mode";
  Vault vault(dir, randomKey());
  vault.saveState(Vault::defaultState());
  fs::permissions(dir / "state.vault", fs::perms::none);
  EXPECT_THROW(vault.loadState(), Failure);
}

TEST_F(VaultTest, UnreadableStateThroughTheSeamIsAnErrorNotAnEmptyStore) {
  test::FaultyFileSystem faulty;
  Vault vault(dir, randomKey(), faulty);
  vault.saveState(Vault::defaultState());
  // The same rule with an injected error, so it is checked for root as well, and the caller must
  // get the original errno.
  faulty.failAt("open", EACCES);
  try {
    vault.loadState();
    ADD_FAILURE() << "an unreadable state loaded";
  } catch (const Failure& f) {
    EXPECT_EQ(f.domain(), kPosixErrorDomain);
    EXPECT_EQ(f.code(), EACCES);
  }
}

TEST_F(VaultTest, SizeCap) {
  Vault vault(dir, randomKey());
  vault.saveState(Vault::defaultState());
  // {"a":"xx...x"} is eight bytes of frame around the string.
  Json exact = {{"a", std::string(kMaxStateBytes - 8, 'x')}};
  ASSERT_EQ(toJsonText(exact).size(), kMaxStateBytes);
  vault.saveState(exact);
  EXPECT_EQ(vault.loadState(), exact);

  // One character more than the exact case: kMaxStateBytes - 7 plus the frame of 8 is one byte
  // over the cap.
  Json over = {{"a", std::string(kMaxStateBytes - 7, 'x')}};
  expectUserFailure([&] { vault.saveState(over); },
                    "저장할 정보가 너무 커요. 파일은 파일 카드로 추가해주세요.");
  EXPECT_EQ(vault.loadState(), exact);
}

TEST_F(VaultTest, StateInPiecesIsSavedWholeOrNotAtAll) {
  test::FaultyFileSystem faulty;
  Vault vault(dir, randomKey(), faulty);
  // Large enough to be sealed and written in several chunks.
  const Json document = {{"a", std::string(300000, 'x')}, {"b", "메모"}};
  const std::string text = toJsonText(document);
  // Announces `announced` bytes and hands the first `handed` of the text.
  const auto saveInPieces = [&](std::size_t announced, std::size_t handed) {
    // The text is 300021 bytes, so a full run hands over 300 pieces of 1000 and a last one of 21.
    // The announced size and the bytes handed are separate arguments so that the cases below can
    // make them disagree.
    vault.saveStateParts(announced, [&](const Vault::TextSink& put) {
      for (std::size_t at = 0; at < handed; at += 1000)
        put(std::string_view(text).substr(at, std::min<std::size_t>(1000, handed - at)));
    });
  };
  saveInPieces(text.size(), text.size());
  EXPECT_EQ(vault.loadState(), document);

  const Json old = Vault::defaultState();
  // Replaces the large document, so that a failed save which got through would show up against
  // this one.
  vault.saveState(old);
  // A write that fails after the nonce and the first chunk are written, and a text
  // shorter or longer than announced, leave the old document and no temporary.
  struct Case {
    const char* name;
    std::size_t announced, handed;
    int failingWrite;
  } cases[] = {{"failed third write", text.size(), text.size(), 3},
               {"short text", text.size(), text.size() - 1, 0},
               {"long text", text.size() - 1, text.size(), 0}};
  for (const Case& c : cases) {
    // A failingWrite of 0 means that no fault is set and the mismatch in length must cause the
    // failure.
    if (c.failingWrite)
      faulty.failAt("write", ENOSPC, c.failingWrite);
    EXPECT_THROW(saveInPieces(c.announced, c.handed), Failure) << c.name;
    faulty.clear();
    EXPECT_EQ(vault.loadState(), old) << c.name;
    EXPECT_TRUE(temporaries(dir).empty()) << c.name;
  }
  const int opened = faulty.calls("open");
  // The function hands over nothing, so the announced size alone must lead to the refusal, and the
  // message tells it from a text that came up short.
  expectUserFailure([&] { vault.saveStateParts(kMaxStateBytes + 1, [](auto&) {}); },
                    "저장할 정보가 너무 커요. 파일은 파일 카드로 추가해주세요.");
  EXPECT_EQ(faulty.calls("open"), opened) << "refused before any file is made";
}

TEST_F(VaultTest, FaultAtEachStepOfTheAtomicWriteKeepsTheOldContent) {
  test::FaultyFileSystem faulty;
  Vault vault(dir, randomKey(), faulty);
  // The calls in the order in which a write makes them. They all come before the new file has
  // taken the old one's place, so the old content must survive a failure of any of them.
  struct Step {
    const char* call;
    int err;
  } steps[] = {
      {"open", EMFILE}, {"write", ENOSPC}, {"fsync", EIO}, {"close", EIO}, {"rename", EXDEV}};
  for (const auto& step : steps) {
    faulty.clear();
    // Written with no fault set, then the fault is set: only the second write can meet it.
    vault.write(asBytes("old"), "A.file");
    faulty.failAt(step.call, step.err);
    try {
      vault.write(asBytes("new content"), "A.file");
      ADD_FAILURE() << step.call << ": write succeeded";
    } catch (const Failure& f) {
      EXPECT_EQ(f.domain(), kPosixErrorDomain) << step.call;
      EXPECT_EQ(f.code(), step.err) << step.call;
    }
    // Cleared before reading back, so that no fault can hit the read.
    faulty.clear();
    EXPECT_EQ(str(vault.read("A.file")), "old") << step.call;
    EXPECT_TRUE(temporaries(dir).empty()) << step.call;
  }
}

TEST_F(VaultTest, FolderIsSynchronizedAfterTheRenameAndItsFailureIsReported) {
  test::FaultyFileSystem faulty;
  Vault vault(dir, randomKey(), faulty);
  vault.write(asBytes("old"), "A.file");
  // The count covers everything since the vault was built, so building it on a new folder syncs
  // nothing.
  EXPECT_EQ(faulty.calls("fsync"), 2) << "the file, then the folder";

  // The second fsync of a write is the folder's. The new content stands (the
  // rename happened) but the caller learns that it may not be durable.
  faulty.failAt("fsync", EIO, 2);
  // The count of 2 starts at failAt, so the two fsyncs of the first write do not use it up. With a
  // count of 1 the file's own fsync would fail, before the rename, and the old content would stay.
  EXPECT_THROW(vault.write(asBytes("new"), "A.file"), Failure);
  faulty.clear();
  EXPECT_EQ(str(vault.read("A.file")), "new");
  EXPECT_TRUE(temporaries(dir).empty());
}

TEST_F(VaultTest, KilledSaveLoopLeavesAWholeDocument) {
  SecretBytes key = randomKey();
  // A document exists before the first child starts, so even a child killed before its first save
  // leaves something to load.
  Vault(dir, key.clone()).saveState(Vault::defaultState());
  for (int round = 0; round < 6; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Vault vault(dir, key.clone());
      // The loop has no end: the child must stop by the signal and must not return into the test,
      // where it would go on as a second test run.
      for (int i = 0;; ++i) {
        Json doc = Vault::defaultState();
        doc["privateContent"]["items"] = Json::array();
        for (int j = 0; j < 200; ++j)
          doc["privateContent"]["items"].push_back(
              {{"id", std::to_string(j)}, {"value", std::string(600, 'a' + (i % 26))}});
        doc["round"] = i;
        vault.saveState(doc);
      }
    }
    // The wait grows from 30 ms in the first round to 155 ms in the sixth, so the kill falls at
    // different points of the saves.
    usleep(30000 + round * 25000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Shows that the child was still running when it was killed and had not ended by itself.
    ASSERT_TRUE(WIFSIGNALED(status));

    Vault vault(dir, key.clone());
    Json loaded = vault.loadState();
    const Json& items = loaded["privateContent"]["items"];
    ASSERT_TRUE(items.is_array());
    // Without "round" the file is still the default document, because no child has finished a save
    // yet.
    if (loaded.contains("round")) {
      ASSERT_EQ(items.size(), 200u);
      // All 200 values of one save repeat the same letter, chosen by its number: save 27 writes
      // 'b', as 27 % 26 is 1. A mixture of two neighbouring saves would show as a differing
      // letter.
      const std::string expected(600, 'a' + (loaded["round"].get<int>() % 26));
      for (const auto& item : items)
        ASSERT_EQ(item["value"], expected);
    }
  }
}

TEST(VaultKey, Matrix) {
  const std::string service = kReleaseKeyService;
  // A key is created in a single case: none stored and no vault yet. With a vault present a new
  // key could not open it, so a missing key is a failure there. The number in the message is the
  // keychain's status, which is 0 for the 16-byte key: it was read without error but has the wrong
  // length.
  struct Case {
    const char* stored; // "absent", "32", "16", "error"
    bool existingVault;
    std::optional<std::string> failure;
    bool created;
  } cases[] = {
      {"absent", false, std::nullopt, true},
      {"absent", true,
       "저장 키를 읽을 수 없어 기존 데이터를 보호하기 위해 시작을 중단했어요. (-25300)", false},
      {"32", false, std::nullopt, false},
      {"32", true, std::nullopt, false},
      {"16", false, "저장 키를 읽을 수 없어 기존 데이터를 보호하기 위해 시작을 중단했어요. (0)",
       false},
      {"16", true, "저장 키를 읽을 수 없어 기존 데이터를 보호하기 위해 시작을 중단했어요. (0)",
       false},
      {"error", false,
       "저장 키를 읽을 수 없어 기존 데이터를 보호하기 위해 시작을 중단했어요. (-25308)", false},
      {"error", true,
       "저장 키를 읽을 수 없어 기존 데이터를 보호하기 위해 시작을 중단했어요. (-25308)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + (c.existingVault ? " existing" : " new"));
    test::FakeKeychain keychain;
    Bytes stored;
    if (std::string(c.stored) == "32" || std::string(c.stored) == "16") {
      // The case's text doubles as the length, so "32" and "16" become random keys of that many
      // bytes.
      stored.resize(std::stoi(c.stored));
      secureRandom(stored);
      keychain.put(service, kVaultKeyAccount, stored);
    }
    if (std::string(c.stored) == "error")
      keychain.readStatus = keychain_status::interactionNotAllowed;
    if (c.failure) {
      expectUserFailure([&] { Vault::key(keychain, service, c.existingVault); }, *c.failure);
      // A refusal must leave the keychain as it was: nothing is added, and a stored key of the
      // wrong length is neither replaced nor removed.
      EXPECT_EQ(keychain.adds, 0);
      if (!stored.empty()) {
        EXPECT_EQ(Bytes(keychain.find(service, kVaultKeyAccount)->span().begin(),
                        keychain.find(service, kVaultKeyAccount)->span().end()),
                  stored);
      }
      continue;
    }
    SecretBytes key = Vault::key(keychain, service, c.existingVault);
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(keychain.adds, c.created ? 1 : 0);
    // The key returned must be the one stored, above all when it was just created. Data sealed
    // with a key that was not kept could never be opened again.
    EXPECT_TRUE(key == *keychain.find(service, kVaultKeyAccount));
    EXPECT_TRUE(Vault::key(keychain, service, true) == key) << "the next launch reads it";
  }
}

TEST(VaultKey, RefusedCreationAndServiceChoice) {
  test::FakeKeychain keychain;
  // Reading finds no key, and adding one is refused. The new key must not be handed out then,
  // since the next launch would not have it.
  keychain.addStatus = keychain_status::interactionNotAllowed;
  expectUserFailure([&] { Vault::key(keychain, kReleaseKeyService, false); },
                    "키체인에 저장 키를 생성하지 못했어요. (-25308)");

  EXPECT_EQ(vaultKeyService(std::nullopt), "local.tindlebox.mac");
  EXPECT_EQ(vaultKeyService("com.vormex.zindle"), "local.tindlebox.mac");
  // The ending ".development", with its dot, picks the separate service. In the middle of the
  // name, or without the dot, it does not count, and no name at all gives the release service.
  EXPECT_EQ(vaultKeyService("com.vormex.zindle.development"), "local.tindlebox.mac.development");
  EXPECT_EQ(vaultKeyService("com.vormex.development.zindle"), "local.tindlebox.mac");
  EXPECT_EQ(vaultKeyService(".development"), "local.tindlebox.mac.development");
  EXPECT_EQ(vaultKeyService("development"), "local.tindlebox.mac");
}

} // namespace
} // namespace zindle::vault_test
