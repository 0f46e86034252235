/* Zindle's web-process extension. The UI process cannot tell which frame posted a
 * script message, so the check is made here, where frames are known: in every frame
 * that is not the top frame of the front end's own page, the page-world
 * `window.webkit.messageHandlers` is replaced, before any script of that frame runs,
 * by a stand-in whose `quovin.postMessage` only rejects with the bridge's refusal.
 * The real accessor is deleted from the namespace's prototype chain, and the
 * stand-in takes its place on the namespace's own prototype as a fixed value. It
 * cannot sit on the `window.webkit` object itself: WebKit drops that wrapper in a
 * garbage collection and makes a fresh one, without the stand-in, on the next read.
 * The prototype lives as long as the frame's global object, so every wrapper finds
 * the stand-in. A frame may shadow it with a property of its own on one wrapper;
 * that reaches nothing, since the real accessor is gone.
 *
 * Loaded by each web process of a Zindle web context, with the user data
 * (expected page path with links resolved, refusal text). It tells its view once
 * per page that it is in place, so that the UI process accepts no message from a
 * process it does not guard, and tells it when a frame could not be guarded, so that
 * it accepts none from then on. Built without sanitizers: the web process is not. */

#include <webkit2/webkit-web-extension.h>

#include <stdlib.h>
#include <string.h>

#define GUARD_MESSAGE "zindle.frame-guard"
#define GUARD_FAILED_MESSAGE "zindle.frame-guard-failed"

static char* expected_page;
static char* refusal_text;

static const char guard_script[] =
    "(function (text) {\n"
    "  'use strict';\n"
    "  const namespace = window.webkit;\n"
    "  if (!namespace) return true;\n"
    "  const home = Object.getPrototypeOf(namespace);\n"
    "  if (!home || home === Object.prototype) return false;\n"
    "  for (let p = home; p && p !== Object.prototype; p = Object.getPrototypeOf(p))\n"
    "    delete p.messageHandlers;\n"
    "  const reject = Promise.reject.bind(Promise);\n"
    "  const Refusal = Error;\n"
    "  const handler = Object.freeze({\n"
    "    postMessage() { return reject(new Refusal(text)); }\n"
    "  });\n"
    "  const handlers = Object.freeze({ quovin: handler });\n"
    "  Object.defineProperty(home, 'messageHandlers', {\n"
    "    value: handlers, enumerable: true, writable: false, configurable: false\n"
    "  });\n"
    "  return namespace.messageHandlers === handlers;\n"
    "})";

static gboolean is_expected_page(WebKitFrame* frame) {
  if (!webkit_frame_is_main_frame(frame) || !expected_page || !*expected_page)
    return FALSE;
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || strchr(uri, '?') || strchr(uri, '#'))
    return FALSE;
  char* host = NULL;
  char* path = g_filename_from_uri(uri, &host, NULL);
  gboolean same = FALSE;
  if (path && (!host || g_ascii_strcasecmp(host, "localhost") == 0)) {
    char* real = realpath(path, NULL);
    same = real && strcmp(real, expected_page) == 0;
    free(real);
  }
  g_free(host);
  g_free(path);
  return same;
}

static void tell_view(WebKitWebPage* page, const char* name) {
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, NULL), NULL, NULL, NULL);
}

static gboolean install_stand_in(WebKitFrame* frame, WebKitScriptWorld* world) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* guard = jsc_context_evaluate(context, guard_script, -1);
  gboolean installed = FALSE;
  if (guard && jsc_value_is_function(guard)) {
    JSCValue* done = jsc_value_function_call(guard, G_TYPE_STRING, refusal_text, G_TYPE_NONE);
    installed = done && jsc_value_is_boolean(done) && jsc_value_to_boolean(done);
    g_clear_object(&done);
  }
  if (jsc_context_get_exception(context)) {
    installed = FALSE;
    jsc_context_clear_exception(context);
  }
  g_clear_object(&guard);
  g_object_unref(context);
  return installed;
}

static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page,
                                     WebKitFrame* frame, gpointer data) {
  (void)data;
  if (is_expected_page(frame))
    return;
  /* A frame that could not be guarded makes the view refuse every message. */
  if (!install_stand_in(frame, world))
    tell_view(page, GUARD_FAILED_MESSAGE);
}

static void on_page_created(WebKitWebExtension* extension, WebKitWebPage* page, gpointer data) {
  (void)extension;
  (void)data;
  tell_view(page, GUARD_MESSAGE);
}

G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                    const GVariant* user_data) {
  GVariant* data = (GVariant*)user_data;
  if (data && g_variant_is_of_type(data, G_VARIANT_TYPE("(ss)")))
    g_variant_get(data, "(ss)", &expected_page, &refusal_text);
  else
    refusal_text = g_strdup("");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), NULL);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), NULL);
}
