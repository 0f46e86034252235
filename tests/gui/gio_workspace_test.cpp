// Showing a file in the file manager over the test's private session bus: through
// org.freedesktop.FileManager1 where a file manager offers it (python3-dbusmock
// stands in for one), else by opening the file's folder with the default handler
// of folders (a throwaway one in the test's HOME that records what it was given);
// with neither, the reveal reports that nothing showed the file.
#include "platform/linux/gio_workspace.h"

#include "dbus_mocks.h"
#include "support/gui_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace zindle::gio_workspace_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";

fs::path scratch() {
  const fs::path dir = fs::path(std::getenv("HOME")) / "reveal-test";
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "folder" / "원본 파일.pdf") << "%PDF";
  return dir;
}

std::string uriOf(const fs::path& path) {
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri.get();
}

TEST(GioWorkspace, FileManagerSelectsTheFile) {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  ASSERT_TRUE(bus);
  test::MockService manager(bus.get(), kName, {kName, kPath, kName});
  ASSERT_TRUE(manager.ready());
  GVariant* added =
      test::callSync(bus.get(), kName, kPath, "org.freedesktop.DBus.Mock", "AddMethod",
                     g_variant_new("(sssss)", "", "ShowItems", "ass", "", ""));
  ASSERT_NE(added, nullptr);
  g_variant_unref(added);

  const fs::path file = scratch() / "folder" / "원본 파일.pdf";
  std::vector<bool> answers;
  GioWorkspace().revealFile(file, [&](bool shown) { answers.push_back(shown); });

  std::vector<std::string> shown;
  ASSERT_TRUE(test::spinUntil([&] {
    GVariant* calls =
        test::callSync(bus.get(), kName, kPath, "org.freedesktop.DBus.Mock", "GetCalls", nullptr);
    if (!calls)
      return false;
    GVariantIter* iter = nullptr;
    g_variant_get(calls, "(a(tsav))", &iter);
    guint64 time = 0;
    const gchar* method = nullptr;
    GVariantIter* args = nullptr;
    while (g_variant_iter_loop(iter, "(t&sav)", &time, &method, &args)) {
      GVariant* uris = g_variant_iter_next_value(args);
      GVariant* list = g_variant_get_variant(uris);
      for (gsize i = 0; i < g_variant_n_children(list); ++i) {
        GVariant* uri = g_variant_get_child_value(list, i);
        shown.push_back(g_variant_get_string(uri, nullptr));
        g_variant_unref(uri);
      }
      g_variant_unref(list);
      g_variant_unref(uris);
    }
    g_variant_iter_free(iter);
    g_variant_unref(calls);
    return !shown.empty();
  }));
  EXPECT_EQ(shown, std::vector<std::string>{uriOf(file)});
  ASSERT_TRUE(test::spinUntil([&] { return !answers.empty(); }));
  EXPECT_EQ(answers, std::vector<bool>{true});
}

// Runs before the next test gives the session a handler of folders.
TEST(GioWorkspace, WithNothingToShowTheFileTheRevealSaysSo) {
  // The folders where the next test puts its handler exist already: GIO watches them
  // from this first look on, instead of finding them only at its next poll of
  // missing folders, which a busy machine can stretch past the next test's wait.
  fs::create_directories(fs::path(std::getenv("XDG_DATA_HOME")) / "applications");
  fs::create_directories(std::getenv("XDG_CONFIG_HOME"));
  std::vector<bool> answers;
  GioWorkspace().revealFile(scratch() / "folder" / "원본 파일.pdf",
                            [&](bool shown) { answers.push_back(shown); });
  ASSERT_TRUE(test::spinUntil([&] { return !answers.empty(); }));
  EXPECT_EQ(answers, std::vector<bool>{false});
}

TEST(GioWorkspace, WithoutAFileManagerTheFolderOpens) {
  const fs::path dir = scratch();
  const fs::path record = dir / "opened.txt";
  const fs::path handler = dir / "record-folder.sh";
  std::ofstream(handler) << "#!/bin/sh\necho \"$1\" >> '" << record.string() << "'\n";
  fs::permissions(handler, fs::perms::owner_all);
  const fs::path applications = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
  fs::create_directories(applications);
  std::ofstream(applications / "zindle-test-folders.desktop")
      << "[Desktop Entry]\nType=Application\nName=Folders\nExec=" << handler.string()
      << " %u\nMimeType=inode/directory;\nNoDisplay=true\n";
  const fs::path config = std::getenv("XDG_CONFIG_HOME");
  fs::create_directories(config);
  std::ofstream(config / "mimeapps.list")
      << "[Default Applications]\ninode/directory=zindle-test-folders.desktop\n";

  // GIO hears of the new handler from a file monitor on a thread of its own; a
  // reveal made before that has caught up would still find no handler.
  ASSERT_TRUE(test::spinUntil([] {
    GObjectPtr<GAppInfo> handler(g_app_info_get_default_for_type("inode/directory", FALSE));
    return handler && g_strcmp0(g_app_info_get_id(handler.get()), "zindle-test-folders.desktop") == 0;
  }));

  const fs::path file = dir / "folder" / "원본 파일.pdf";
  std::vector<bool> answers;
  GioWorkspace().revealFile(file, [&](bool shown) { answers.push_back(shown); });
  std::string opened;
  ASSERT_TRUE(test::spinUntil([&] {
    std::ifstream in(record);
    return static_cast<bool>(std::getline(in, opened));
  }));
  // The handler gets the folder, as a URI or a path.
  EXPECT_TRUE(opened == uriOf(dir / "folder") || opened == (dir / "folder").string()) << opened;
  EXPECT_EQ(answers, std::vector<bool>{true});
}

} // namespace
} // namespace zindle::gio_workspace_test
