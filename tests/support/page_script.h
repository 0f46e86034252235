// Running a script in the top frame of a WebKitGTK view from a desktop test, and
// reading back the JSON value it gives; and driving the application's own front end
// page with it.
#pragma once

#include "base/json.h"
#include "platform/linux/glib_ptr.h"
#include "support/gui_loop.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace zindle::test {

// The JSON value of `expression` in the top frame of `view`, or nothing after an error.
inline std::optional<Json> evaluate(GtkWidget* view, const std::string& expression) {
  struct Outcome {
    bool done = false;
    std::optional<Json> value;
  } outcome;
  const std::string script = "JSON.stringify((() => " + expression + ")())";
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(view), script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        out->done = true;
        GErrorOut error;
        GObjectPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(
            WEBKIT_WEB_VIEW(source), result, error.receive()));
        if (error || !value || !jsc_value_is_string(value.get()))
          return;
        GCharPtr text(jsc_value_to_string(value.get()));
        out->value = parseJson(text.get());
      },
      &outcome);
  if (!spinUntil([&] { return outcome.done; }))
    return std::nullopt;
  return outcome.value;
}

// Waits until `expression` is true in the page.
inline bool waitFor(GtkWidget* view, const std::string& expression) {
  return spinUntil([&] { return evaluate(view, expression) == Json(true); });
}

// Makes a memo by clicking through the front end page; whether its editor closed,
// which it does once the save was answered.
inline bool makeMemo(GtkWidget* view, const std::string& title, const std::string& value) {
  evaluate(view, "(document.getElementById('new-card').click(),"
                 " document.getElementById('editor-title').value = " +
                     Json(title).dump() +
                     ", document.getElementById('editor-value').value = " + Json(value).dump() +
                     ", document.getElementById('editor-save').click(), true)");
  return waitFor(view, "document.getElementById('editor').hidden");
}

} // namespace zindle::test
