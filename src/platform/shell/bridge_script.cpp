/*
 * Builds the script the window injects into its pages. It takes a fixed JavaScript template with
 * one `__CONFIG__` placeholder and swaps that placeholder for a single JSON object. The object
 * carries the invoke key, the allowed origins, the reply address prefix, the identity and which
 * plugins are present. At run time the script posts each invoke as a JSON message carrying the key
 * and a fresh numeric id. The native side answers by calling the frozen `__ZORV_BRIDGE__` object
 * with that same id, through settle or fetchReply, and pushes events through emitAll and grow.
 */
#include "platform/shell/bridge_script.h"

#include <algorithm>

#include "platform/opener.h"
#include "platform/shell_rules.h"

namespace zorv::platform {

namespace {

// The configuration arrives as one JSON literal (ASCII-only), never spliced into code piecemeal.
constexpr const char* kBridge = R"js(
(function () {
  'use strict';
  const config = __CONFIG__;
  if (window.__ZORV__ || !config.origins.includes(window.location.origin)) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zorv;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const fetchText = window.fetch.bind(window);
  const pending = new Map();
  const listeners = new Map();
  // The whole text of each growing block so far: the native side sends only what is new.
  const texts = new Map();
  let nextId = 1;

  // options.raw: the caller takes the reply's text unparsed ({ text }) or, for a large one (a
  // smaller size than for parsed replies), the one-time address to fetch it from ({ address }), so a
  // worker can parse it off the page's thread.
  function invoke(cmd, args, options) {
    const raw = !!(options && options.raw);
    return new Promise(function (resolve, reject) {
      const id = nextId++;
      let message;
      try {
        const body = { key: config.key, id: id, cmd: String(cmd), args: args === undefined ? {} : args };
        if (raw) body.raw = true;
        message = JSON.stringify(body);
      } catch (e) {
        reject(String(e));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject, raw: raw });
      post(message);
    });
  }

  function listen(event, handler) {
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = function (e) { handler(e); };
    listeners.get(name).add(entry);
    return function () { const set = listeners.get(name); if (set) set.delete(entry); };
  }

  function dispatch(name, payload) {
    const set = listeners.get(name);
    if (!set) return;
    for (const handler of Array.from(set)) {
      try { handler({ event: name, payload: payload }); } catch (e) { console.error(e); }
    }
  }

  // A payload is parsed only when someone listens (or it ends a task whose texts are kept).
  function emit(name, json) {
    const set = listeners.get(name);
    const ends = name === 'worker-event' && json.indexOf('"type":"done"') >= 0;
    if ((!set || set.size === 0) && !ends) return;
    const payload = JSON.parse(json);
    if (ends && payload.type === 'done') {
      const prefix = payload.task_id + '|';
      for (const key of Array.from(texts.keys())) if (key.startsWith(prefix)) texts.delete(key);
    }
    dispatch(name, payload);
  }

  // Called by the native side only, with plain values (never code built from data).
  const bridge = Object.freeze({
    settle: function (id, ok, json) {
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok && p.raw) { p.resolve({ text: json }); return; }
      let value;
      try { value = JSON.parse(json); } catch (e) { p.reject(String(e)); return; }
      (ok ? p.resolve : p.reject)(value);
    },
    // A large reply waits at a one-time address of our own scheme, as JSON or gzip-compressed JSON.
    fetchReply: function (id, ok, name) {
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok && p.raw) { p.resolve({ address: config.replyPrefix + name }); return; }
      fetchText(config.replyPrefix + name, { cache: 'no-store' })
        .then(function (r) {
          if (!r.ok) throw new Error('reply ' + r.status);
          // Sent compressed: inflated as it streams in.
          if (r.headers.get('Content-Type') === 'application/gzip') r = new Response(r.body.pipeThrough(new DecompressionStream('gzip')));
          return r.json();
        })
        .then(function (value) { (ok ? p.resolve : p.reject)(value); }, function (e) { p.reject(String(e)); });
    },
    // Events in the order they were sent: names a JSON array, payloads one compact JSON text a line.
    // Settles once the page has drawn what they changed (or soon, where no frame comes: a hidden
    // window); the shell holds the next batch until then.
    emitAll: function (names, jsons) {
      const list = JSON.parse(names);
      const payloads = jsons.split('\n');
      for (let i = 0; i < list.length; i++) emit(list[i], payloads[i]);
      return new Promise(function (resolve) {
        const late = setTimeout(resolve, 100);
        requestAnimationFrame(function () { clearTimeout(late); setTimeout(resolve, 0); });
      });
    },
    grow: function (name, json, key, append) {
      const payload = JSON.parse(json);
      if (append) payload.content = (texts.get(key) || '') + payload.content;
      texts.set(key, payload.content);
      dispatch(name, payload);
    },
  });
  Object.defineProperty(window, '__ZORV_BRIDGE__', { value: bridge });

  const api = { invoke: invoke, listen: listen, app: Object.freeze(config.identity) };

  if (config.dialog) {
    api.dialog = Object.freeze({
      message: function (message, options) { return invoke('plugin:dialog|message', Object.assign({}, options, { message: String(message) })); },
      confirm: function (message, options) { return invoke('plugin:dialog|confirm', Object.assign({}, options, { message: String(message) })); },
      open: function (options) { return invoke('plugin:dialog|open', Object.assign({}, options)); },
      save: function (options) { return invoke('plugin:dialog|save', Object.assign({}, options)); },
    });
    // alert shows a native message and returns at once; confirm answers later, as a promise of a boolean.
    window.alert = function (message) {
      invoke('plugin:dialog|message', { message: message === undefined ? '' : String(message) }).catch(function () {});
    };
    window.confirm = function (message) {
      return invoke('plugin:dialog|confirm', { message: message === undefined ? '' : String(message) });
    };
  }

  if (config.opener) {
    api.shell = Object.freeze({ open: function (path) { return invoke('plugin:shell|open', { path: String(path) }); } });
    // A middle click opens a link in a new tab elsewhere; here the system's browser is that tab.
    const install = function () {
      const follow = function (e) {
        if (e.type === 'auxclick' && e.button !== 1) return;
        let el = e.target;
        while (el && !(el instanceof Element)) el = el.parentNode;
        const link = el ? el.closest('a') : null;
        if (!link) return;
        const href = typeof link.href === 'string' ? link.href : '';
        if (href === '' || link.target !== '_blank') return;
        if (!config.openPrefixes.some(function (p) { return href.startsWith(p); })) return;
        e.preventDefault();
        invoke('plugin:shell|open', { path: href }).catch(function (err) { console.error(err); });
      };
      document.addEventListener('click', follow);
      document.addEventListener('auxclick', follow);
    };
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', install);
    else install();
  }

  Object.defineProperty(window, '__ZORV__', { value: Object.freeze(api) });
})();
)js";

}  // namespace

// Each call returns a fresh copy of the template, filled from the arguments; nothing is cached
// between calls.
std::string bridge_script(const std::string& invoke_key, const ShellIdentity& identity,
                          const std::vector<ShellPlugin>& plugins, const std::vector<std::string>& own_origins) {
  // A linear search over the plugin list, so duplicate entries change nothing.
  auto has = [&](ShellPlugin p) { return std::find(plugins.begin(), plugins.end(), p) != plugins.end(); };
  Json config = Json::object();
  // Sent back in every invoke body. Pending promises are kept by id in a Map, and a settle or
  // fetchReply call for an id that is no longer pending is ignored.
  config["key"] = invoke_key;
  // The script returns without installing anything when window.location.origin is not in this
  // list, or when `__ZORV__` is already defined. A page of another origin, or a second injection,
  // therefore gets no bridge.
  config["origins"] = own_origins;
  // fetchReply appends the one-time name to this prefix. A raw caller gets `{address}` to fetch
  // itself. Otherwise the script fetches with cache 'no-store', rejects on a non-OK status, and
  // inflates the body through DecompressionStream when its Content-Type is application/gzip before
  // parsing it as JSON.
  config["replyPrefix"] = std::string(kUiOrigin) + std::string(kReplyPath);
  // Exposed frozen as `__ZORV__.app`. Only these three fields go to the page; identity.identifier
  // does not.
  config["identity"] = {{"name", identity.product_name},
                        {"version", identity.version},
                        {"description", identity.description}};
  // When true, the script adds api.dialog and replaces window.alert and window.confirm. alert
  // returns at once and swallows failures. confirm returns the invoke promise instead of a
  // boolean.
  config["dialog"] = has(ShellPlugin::Dialog);
  // When true, the script adds api.shell.open and a document-level click and auxclick handler. It
  // acts only on a plain click or a middle button (button 1), on a link whose target is `_blank`,
  // and on an href starting with one of openPrefixes. It then cancels the default action and sends
  // the href to plugin:shell|open.
  config["opener"] = has(ShellPlugin::Opener);
  // Set to an array up front, so the script always sees one even when kOpenableUrlPrefixes is
  // empty; the click handler calls some() on it.
  config["openPrefixes"] = Json::array();
  for (auto p : kOpenableUrlPrefixes) config["openPrefixes"].push_back(std::string(p));
  // Inside the template, emitAll parses names as a JSON array and splits the payloads on newlines.
  // This relies on each compact payload holding no raw newline. It resolves after the next
  // animation frame plus a zero timeout, or after 100 ms when no frame comes. grow prepends the
  // stored text for the key when append is set, then stores the result.
  std::string script = kBridge;
  const std::string literal = config.dump(-1, ' ', true, Json::error_handler_t::replace);
  // Swaps the placeholder's first occurrence, which is the one in `const config = __CONFIG__;`; 10
  // is the placeholder's length. The search runs on the unfilled template, so a value containing
  // that text cannot be hit.
  script.replace(script.find("__CONFIG__"), 10, literal);
  return script;
}

}  // namespace zorv::platform
