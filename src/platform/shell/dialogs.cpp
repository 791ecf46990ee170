/*
 * Shows GTK message and confirmation dialogs and native file choosers, and answers through a
 * DialogAnswer callback when the user responds. Each show function allocates a Pending with the
 * answer and its flags and passes it as the response signal's user data. The response handler
 * takes it back into a unique_ptr, disposes of the dialog, then answers. Options are read from
 * JSON leniently: a missing key or a wrong type counts as absent, and the default applies.
 */
#include "platform/shell/dialogs.h"

#include <memory>
#include <optional>

#include <fmt/format.h>

namespace zorv::platform {

namespace {

// Gives nullopt for a non-object args, a missing key or a non-string value, so `{"title": 5}`
// falls back to the default title.
std::optional<std::string> text_option(const Json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Only a JSON true counts; the string "true" or the number 1 gives false.
bool flag_option(const Json& args, const char* key) {
  if (!args.is_object()) return false;
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// A missing or unknown kind, such as "danger", gives the info icon.
GtkMessageType message_type(const Json& args) {
  const auto kind = text_option(args, "kind").value_or("info");
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// Owned by the connected signal until the response handler frees it. confirm selects a boolean
// answer, and multiple selects an array of paths.
struct Pending {
  DialogAnswer answer;
  bool confirm = false;
  bool multiple = false;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // OK answers true. Cancel, or closing the dialog any other way, answers false. The outer ok is
  // true either way.
  if (p->confirm) p->answer(true, Json(response == GTK_RESPONSE_OK));
  else p->answer(true, Json(nullptr));
}

void show_message(GtkWindow* parent, const Json& args, const std::string& app_name, bool confirm, DialogAnswer answer) {
  const auto message = text_option(args, "message");
  // Without a message text no dialog is created; the caller gets a rejection.
  if (!message) {
    answer(false, Json("the dialog needs a message text"));
    return;
  }
  // No stock buttons, so the labels below come from the options. The "%s" format keeps a % in the
  // message from being read as a format directive.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(args),
                                             GTK_BUTTONS_NONE, "%s", message->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_option(args, "title").value_or(app_name).c_str());
  // Added before OK so Cancel sits first; message-only dialogs get just the OK button.
  if (confirm)
    gtk_dialog_add_button(GTK_DIALOG(dialog), text_option(args, "cancelLabel").value_or("Cancel").c_str(),
                          GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_option(args, "okLabel").value_or("OK").c_str(), GTK_RESPONSE_OK);
  // Pressing Enter answers OK.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), (new Pending{std::move(answer), confirm}));
  gtk_widget_show_all(dialog);
}

// Entries without an extensions array are skipped, and non-string extensions are ignored. For
// example, extensions ["md","txt"] add the patterns `*.md` and `*.txt`.
void add_filters(GtkFileChooser* chooser, const Json& args) {
  if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array()) return;
  for (const auto& f : args["filters"]) {
    if (!f.is_object() || !f.contains("extensions") || !f["extensions"].is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_option(f, "name").value_or("").c_str());
    for (const auto& ext : f["extensions"])
      if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Takes ownership of a GLib string: it copies it, frees it, and turns a null into "".
std::string take_path(char* p) {
  std::string s = p ? p : "";
  g_free(p);
  return s;
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(data));
  Json value = nullptr;
  // Cancelling or closing answers ok with null. Accepting answers an array of paths when multiple,
  // or else a single path string.
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (p->multiple) {
      value = Json::array();
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      // take_path frees each file name; g_slist_free below frees only the list nodes.
      for (GSList* it = files; it; it = it->next) value.push_back(take_path(static_cast<char*>(it->data)));
      g_slist_free(files);
    } else {
      value = take_path(gtk_file_chooser_get_filename(chooser));
    }
  }
  // The native chooser belongs to its creator, so this unref ends it, before the answer runs.
  g_object_unref(dialog);
  p->answer(true, std::move(value));
}

void show_chooser(GtkWindow* parent, const Json& args, bool save, DialogAnswer answer) {
  // Save ignores directory and multiple.
  const bool directory = !save && flag_option(args, "directory");
  const bool multiple = !save && flag_option(args, "multiple");
  const auto action =
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  const auto title = text_option(args, "title").value_or(save ? "Save" : "Open");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // An existing folder opens there. For save, a file path splits into folder and proposed name:
  // "/home/u/notes.txt" opens /home/u (if it exists) with "notes.txt" filled in. For open, the
  // chooser selects that file.
  if (auto path = text_option(args, "defaultPath"); path && !path->empty()) {
    if (g_file_test(path->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path->c_str());
    } else if (save) {
      gchar* dir = g_path_get_dirname(path->c_str());
      gchar* base = g_path_get_basename(path->c_str());
      if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    } else {
      gtk_file_chooser_set_filename(chooser, path->c_str());
    }
  }
  // Folder picking gets no filters.
  if (!directory) add_filters(chooser, args);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), (new Pending{std::move(answer), false, multiple}));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

// Dispatches on the command after the plugin prefix. Anything else is answered at once with ok
// false and a "not found" text.
void run_dialog_command(GtkWindow* parent, std::string_view command, const Json& args, const std::string& app_name,
                        DialogAnswer answer) {
  if (command == "message") return show_message(parent, args, app_name, false, std::move(answer));
  if (command == "confirm") return show_message(parent, args, app_name, true, std::move(answer));
  if (command == "open") return show_chooser(parent, args, false, std::move(answer));
  if (command == "save") return show_chooser(parent, args, true, std::move(answer));
  answer(false, Json(fmt::format("Command plugin:dialog|{} not found", command)));
}

}  // namespace zorv::platform
