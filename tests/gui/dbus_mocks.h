// Private buses and python3-dbusmock services for desktop tests. PrivateBus runs a
// dbus-daemon of its own (a stand-in for the system bus); MockService runs one
// dbusmock service (a template, or a bare object) on the session bus or, with a
// bus address, on that bus, and waits until its name is owned. Both end with the
// object.
#pragma once

#include "platform/linux/glib_ptr.h"
#include "support/gui_loop.h"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace zindle::test {

inline GVariant* callSync(GDBusConnection* bus, const char* name, const char* path,
                          const char* interface, const char* method, GVariant* parameters) {
  GErrorOut error;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name, path, interface, method, parameters, nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, error.receive());
  if (error)
    g_printerr("%s.%s: %s\n", interface, method, error.get()->message);
  return reply;
}

inline bool nameOwned(GDBusConnection* bus, const char* name) {
  GVariant* reply = callSync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name));
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

class PrivateBus {
public:
  PrivateBus() {
    GErrorOut error;
    process_.reset(g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.receive(), "dbus-daemon",
                                    "--session", "--nofork", "--print-address=1", nullptr));
    if (!process_)
      return;
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get()));
    GCharPtr line(g_data_input_stream_read_line(lines, nullptr, nullptr, nullptr));
    g_object_unref(lines);
    if (line)
      address_ = line.get();
    connection_.reset(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
  }
  ~PrivateBus() {
    if (connection_)
      g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    if (process_) {
      g_subprocess_force_exit(process_.get());
      g_subprocess_wait(process_.get(), nullptr, nullptr);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  // A connection of the test's own to the bus.
  GDBusConnection* connection() const { return connection_.get(); }

private:
  GObjectPtr<GSubprocess> process_;
  GObjectPtr<GDBusConnection> connection_;
  std::string address_;
};

class MockService {
public:
  // `arguments` follow "python3 -m dbusmock"; `bus` is where the service shows up,
  // `systemAddress` the system bus it is told of.
  MockService(GDBusConnection* bus, const char* name, const std::vector<std::string>& arguments,
              const std::string& systemAddress = {}) {
    GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
    if (!systemAddress.empty())
      g_subprocess_launcher_setenv(launcher.get(), "DBUS_SYSTEM_BUS_ADDRESS", systemAddress.c_str(),
                                   TRUE);
    // The interpreter the Debian package installs dbusmock for.
    std::vector<const char*> argv = {"/usr/bin/python3", "-m", "dbusmock"};
    for (const std::string& argument : arguments)
      argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    process_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), nullptr));
    ready_ = process_ && spinUntil([&] { return nameOwned(bus, name); });
  }
  ~MockService() {
    if (process_) {
      g_subprocess_force_exit(process_.get());
      g_subprocess_wait(process_.get(), nullptr, nullptr);
    }
  }
  MockService(const MockService&) = delete;
  MockService& operator=(const MockService&) = delete;

  bool ready() const { return ready_; }

private:
  GObjectPtr<GSubprocess> process_;
  bool ready_ = false;
};

} // namespace zindle::test
