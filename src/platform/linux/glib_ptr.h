// Owning holders for GLib and GObject values, so that every reference taken is
// released on every path.
#pragma once

#include <glib-object.h>

#include <memory>

namespace zindle {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object)
      g_object_unref(object);
  }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference to an object that is borrowed.
template <typename T> GObjectPtr<T> retained(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GErrorFree {
  void operator()(GError* error) const {
    if (error)
      g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Collects a GError out-parameter: `call(..., out.receive())`.
class GErrorOut {
public:
  GError** receive() { return &error_; }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  ~GErrorOut() {
    if (error_)
      g_error_free(error_);
  }

private:
  GError* error_ = nullptr;
};

struct GFree {
  void operator()(gpointer data) const { g_free(data); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GHashTableUnref {
  void operator()(GHashTable* table) const {
    if (table)
      g_hash_table_unref(table);
  }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

// A GList whose elements are GObjects, released together.
struct GObjectListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GObjectListPtr = std::unique_ptr<GList, GObjectListFree>;

} // namespace zindle
