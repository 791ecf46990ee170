// A backend's API documents turned into endpoints: Postman collections (v2.1), OpenAPI 3 and
// Swagger 2, as JSON or YAML. Each endpoint is what a request needs: method, full URL, headers and
// a body; the folder or tag it came under groups it.

export interface Endpoint {
  id: string;
  method: string;
  name: string;
  url: string;
  headers: [string, string][];
  body?: string;
  /** The Postman folder or OpenAPI tag it was listed under. */
  tag?: string;
}

export type Kind = 'Postman' | 'OpenAPI' | 'Swagger';

export interface Imported {
  kind: Kind;
  endpoints: Endpoint[];
  /** What the import could not read, for the user. */
  note?: string;
}

export const NOT_A_DOCUMENT = 'This is not a Postman collection, an OpenAPI document or a Swagger document';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => v !== null && typeof v === 'object' && !Array.isArray(v);
const str = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

/** Reads a document's text: JSON first, else YAML (its parser is loaded only then). */
export async function parseText(text: string): Promise<unknown> {
  const t = text.trim();
  if (t === '') throw 'Paste a document first';
  if (t.startsWith('{') || t.startsWith('[')) {
    try {
      return JSON.parse(t);
    } catch {
      // YAML is a superset of JSON's flow style: let its parser say what is wrong.
    }
  }
  const { parse } = await import('yaml');
  try {
    return parse(t, { maxAliasCount: 1000 });
  } catch (e) {
    throw `Not valid JSON or YAML: ${e instanceof Error ? e.message : String(e)}`;
  }
}

/** from: the address the document was fetched from, which its relative server addresses are read against. */
export function endpointsOf(doc: unknown, from?: string): Imported {
  if (!isObj(doc)) throw NOT_A_DOCUMENT;
  const origin = parseUrl(from);
  if (typeof doc.openapi === 'string' && doc.openapi.startsWith('3')) {
    const ops = operations(doc);
    return withNote({ kind: 'OpenAPI', endpoints: fromOpenApi(doc, ops, origin) }, outsideNote(doc, ops));
  }
  if (String(doc.swagger ?? '').startsWith('2')) {
    const ops = operations(doc);
    return withNote({ kind: 'Swagger', endpoints: fromSwagger(doc, ops, origin) }, outsideNote(doc, ops));
  }
  if (Array.isArray(doc.item)) return { kind: 'Postman', endpoints: fromPostman(doc) };
  throw NOT_A_DOCUMENT;
}

function withNote(got: Imported, note: string): Imported {
  return note ? { ...got, note } : got;
}

export async function importText(text: string): Promise<Imported> {
  return endpointsOf(await parseText(text));
}

// ---- Postman ------------------------------------------------------------------------------------

function fromPostman(doc: Obj): Endpoint[] {
  const vars = new Map<string, string>();
  for (const v of arr(doc.variable)) if (isObj(v) && typeof v.key === 'string') vars.set(v.key, String(v.value ?? ''));
  const fill = (s: string) => s.replace(/\{\{\s*([^}]+?)\s*\}\}/g, (all, k: string) => vars.get(k) ?? all);
  const out: Endpoint[] = [];
  const walk = (items: unknown[], folder: string[], auth: unknown) => {
    for (const item of items) {
      if (!isObj(item)) continue;
      const name = str(item.name) ?? '';
      const inherited = item.auth ?? auth;
      if (Array.isArray(item.item)) {
        walk(item.item, [...folder, name], inherited);
        continue;
      }
      const req = item.request;
      if (req === undefined) continue;
      const r: Obj = typeof req === 'string' ? { url: req } : isObj(req) ? req : {};
      const method = (str(r.method) ?? 'GET').toUpperCase();
      const url = fill(postmanUrl(r.url));
      const headers: [string, string][] = [];
      const given = r.header ?? r.headers;
      if (typeof given === 'string') for (const [k, v] of headerLines(given)) headers.push([k, fill(v)]);
      for (const h of arr(given)) {
        if (!isObj(h) || h.disabled === true || typeof h.key !== 'string') continue;
        headers.push([h.key, fill(String(h.value ?? ''))]);
      }
      const authHeader = postmanAuth(r.auth ?? inherited, fill);
      if (authHeader) addHeaders(headers, [authHeader]);
      const made = postmanBody(r.body, fill);
      // The type Postman itself sends with such a body when the request names none.
      if (made?.type) addHeaders(headers, [['Content-Type', made.type]]);
      const body = made?.body;
      out.push({
        id: `e${out.length + 1}`,
        method,
        name: name || `${method} ${url}`,
        url,
        headers,
        ...(body !== undefined ? { body } : {}),
        ...(folder.length > 0 ? { tag: folder.join(' / ') } : {}),
      });
    }
  };
  walk(arr(doc.item), [], doc.auth);
  return out;
}

// Headers written as one text, "Name: value" a line; Postman leaves out a line turned off with "//".
function headerLines(text: string): [string, string][] {
  const out: [string, string][] = [];
  for (const line of text.split(/\r?\n/)) {
    const at = line.indexOf(':');
    if (line.trim().startsWith('//') || at <= 0) continue;
    const name = line.slice(0, at).trim();
    if (name !== '' && !/\s/.test(name)) out.push([name, line.slice(at + 1).trim()]);
  }
  return out;
}

function postmanUrl(u: unknown): string {
  if (typeof u === 'string') return u;
  if (!isObj(u)) return '';
  return withPathVariables(postmanUrlText(u), u.variable);
}

// A path segment ":name" stands for the URL's variable of that name, as Postman sends it; one
// without a value stays as written for the user to fill in.
function withPathVariables(url: string, variables: unknown): string {
  const values = new Map<string, string>();
  for (const v of arr(variables)) if (isObj(v) && typeof v.key === 'string' && v.value !== undefined && v.value !== null && String(v.value) !== '') values.set(v.key, String(v.value));
  if (values.size === 0) return url;
  const cut = url.search(/[?#]/);
  const path = cut < 0 ? url : url.slice(0, cut);
  const rest = cut < 0 ? '' : url.slice(cut);
  return path.replace(/\/:([A-Za-z0-9_.-]+)(?=\/|$)/g, (all, k: string) => (values.has(k) ? `/${values.get(k)}` : all)) + rest;
}

function postmanUrlText(u: Obj): string {
  if (typeof u.raw === 'string') return u.raw;
  const host = Array.isArray(u.host) ? u.host.join('.') : (str(u.host) ?? '');
  const path = Array.isArray(u.path) ? u.path.join('/') : (str(u.path) ?? '');
  const proto = str(u.protocol);
  const port = u.port !== undefined ? `:${u.port}` : '';
  const query = arr(u.query).filter((q): q is Obj => isObj(q) && q.disabled !== true).map((q) => `${q.key}=${q.value ?? ''}`);
  return `${proto ? proto + '://' : ''}${host}${port}${path ? '/' + path.replace(/^\//, '') : ''}${query.length ? '?' + query.join('&') : ''}`;
}

function postmanAuth(auth: unknown, fill: (s: string) => string): [string, string] | null {
  if (!isObj(auth)) return null;
  // Version 2.1 lists the settings as key/value pairs; version 2.0 gives them as one object.
  const values = (list: unknown) => {
    const m = new Map<string, string>();
    if (isObj(list)) {
      for (const [k, v] of Object.entries(list)) if (typeof v !== 'object') m.set(k, fill(String(v ?? '')));
    } else for (const e of arr(list)) if (isObj(e) && typeof e.key === 'string') m.set(e.key, fill(String(e.value ?? '')));
    return m;
  };
  if (auth.type === 'bearer') return ['Authorization', `Bearer ${values(auth.bearer).get('token') ?? ''}`];
  if (auth.type === 'basic') {
    const v = values(auth.basic);
    return ['Authorization', `Basic ${base64(`${v.get('username') ?? ''}:${v.get('password') ?? ''}`)}`];
  }
  if (auth.type === 'apikey') {
    const v = values(auth.apikey);
    if ((v.get('in') ?? 'header') === 'header') return [v.get('key') ?? 'X-API-Key', v.get('value') ?? ''];
  }
  return null;
}

const RAW_TYPES: Record<string, string> = {
  json: 'application/json',
  xml: 'application/xml',
  html: 'text/html',
  javascript: 'application/javascript',
  text: 'text/plain',
};

function postmanBody(body: unknown, fill: (s: string) => string): { body?: string; type?: string } | undefined {
  if (!isObj(body)) return undefined;
  if (body.mode === 'raw' && typeof body.raw === 'string') {
    if (body.raw === '') return undefined;
    const options = isObj(body.options) && isObj(body.options.raw) ? body.options.raw : {};
    return { body: fill(body.raw), type: RAW_TYPES[String(options.language ?? '')] };
  }
  const fields = (list: unknown) => arr(list).filter((p): p is Obj => isObj(p) && p.disabled !== true && typeof p.key === 'string');
  if (body.mode === 'urlencoded') {
    const pairs = fields(body.urlencoded).map((p): [string, string] => [String(p.key), fill(String(p.value ?? ''))]);
    return pairs.length > 0 ? { body: formEncode(pairs), type: FORM } : undefined;
  }
  if (body.mode === 'formdata') {
    const parts = fields(body.formdata).map(
      (p): FormPart => (p.type === 'file' ? { name: String(p.key), value: '', file: fileName(p.src) } : { name: String(p.key), value: fill(String(p.value ?? '')) }),
    );
    return parts.length > 0 ? multipart(parts) : undefined;
  }
  if (body.mode === 'graphql' && isObj(body.graphql)) {
    const g = body.graphql;
    let variables: unknown = {};
    try {
      variables = typeof g.variables === 'string' && g.variables.trim() !== '' ? JSON.parse(g.variables) : {};
    } catch {
      variables = {};
    }
    return { body: JSON.stringify({ query: str(g.query) ?? '', variables }), type: 'application/json' };
  }
  return undefined;
}

function base64(s: string): string {
  const bytes = new TextEncoder().encode(s);
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin);
}

// ---- Form bodies --------------------------------------------------------------------------------

const FORM = 'application/x-www-form-urlencoded';
const BOUNDARY = 'zorv-form-boundary';

interface FormPart {
  name: string;
  value: string;
  /** Set for a file field: its file name (the content is left for the user to supply). */
  file?: string;
}

function fileName(src: unknown): string {
  const s = Array.isArray(src) ? str(src[0]) : str(src);
  return s ? (s.split(/[\\/]/).pop() ?? s) : 'file';
}

// A {{variable}} stays as written, so the user can still see and fill it in.
function formEscape(s: string): string {
  return s
    .split(/(\{\{[^}]+\}\})/)
    .map((piece, i) => (i % 2 === 1 ? piece : encodeURIComponent(piece)))
    .join('');
}

function formEncode(pairs: [string, string][]): string {
  return pairs.map(([k, v]) => `${formEscape(k)}=${formEscape(v)}`).join('&');
}

function multipart(parts: FormPart[]): { body: string; type: string } {
  let body = '';
  for (const p of parts) {
    const file = p.file !== undefined ? `; filename="${p.file.replace(/"/g, '%22')}"` : '';
    body += `--${BOUNDARY}\r\nContent-Disposition: form-data; name="${p.name.replace(/"/g, '%22')}"${file}\r\n\r\n${p.value}\r\n`;
  }
  return { body: `${body}--${BOUNDARY}--\r\n`, type: `multipart/form-data; boundary=${BOUNDARY}` };
}

/** An example object as the fields of a form: arrays repeat their field, objects go as JSON. */
function formFields(value: unknown): [string, string][] {
  if (!isObj(value)) return [];
  const out: [string, string][] = [];
  for (const [k, v] of Object.entries(value)) {
    for (const one of Array.isArray(v) ? v : [v]) out.push([k, one === null || one === undefined ? '' : typeof one === 'object' ? JSON.stringify(one) : String(one)]);
  }
  return out;
}

/** A request body of the given media type made from an example value. */
function bodyFor(type: string, value: unknown): { body?: string; type: string } {
  const t = type.toLowerCase();
  if (t.startsWith(FORM) && isObj(value)) return { body: formEncode(formFields(value)), type };
  if (t.startsWith('multipart/form-data') && isObj(value)) return multipart(formFields(value).map(([name, v]) => ({ name, value: v })));
  if (value === undefined || value === null) return { type };
  return { body: typeof value === 'string' ? value : JSON.stringify(value, null, 2), type };
}

// ---- OpenAPI 3 and Swagger 2 --------------------------------------------------------------------

const METHODS = ['get', 'put', 'post', 'delete', 'options', 'head', 'patch', 'trace'];

// A local reference ("#/components/schemas/User") followed to what it names; others stay as they are.
function deref(doc: Obj, v: unknown, seen = 0): unknown {
  if (!isObj(v) || typeof v.$ref !== 'string' || seen > 20) return v;
  const ref = v.$ref;
  if (!ref.startsWith('#/')) return v;
  let at: unknown = doc;
  for (const part of ref.slice(2).split('/')) {
    const key = part.replace(/~1/g, '/').replace(/~0/g, '~');
    at = isObj(at) ? at[key] : undefined;
  }
  return deref(doc, at, seen + 1);
}

/** An example value for a schema: its own example, default or first choice, else one built from its type. */
export function exampleOf(doc: Obj, schema: unknown, depth = 0): unknown {
  const s = deref(doc, schema);
  if (!isObj(s) || depth > 6) return null;
  if (s.example !== undefined) return s.example;
  if (s.default !== undefined) return s.default;
  if (Array.isArray(s.enum) && s.enum.length > 0) return s.enum[0];
  const all = arr(s.allOf);
  if (all.length > 0) {
    const merged: Obj = {};
    for (const part of all) {
      const v = exampleOf(doc, part, depth + 1);
      if (isObj(v)) Object.assign(merged, v);
    }
    return merged;
  }
  const one = arr(s.oneOf)[0] ?? arr(s.anyOf)[0];
  if (one !== undefined) return exampleOf(doc, one, depth + 1);
  const type = Array.isArray(s.type) ? s.type[0] : s.type;
  if (type === 'object' || isObj(s.properties)) {
    const o: Obj = {};
    for (const [k, v] of Object.entries(isObj(s.properties) ? s.properties : {})) o[k] = exampleOf(doc, v, depth + 1);
    return o;
  }
  if (type === 'array') return [exampleOf(doc, s.items, depth + 1)];
  if (type === 'integer' || type === 'number') return 0;
  if (type === 'boolean') return false;
  if (type === 'string') return s.format === 'date-time' ? '2024-01-01T00:00:00Z' : 'string';
  return null;
}

function paramValue(doc: Obj, p: Obj): string {
  const v = p.example ?? (isObj(p.schema) ? (deref(doc, p.schema) as Obj).example ?? (deref(doc, p.schema) as Obj).default : undefined) ?? p.default;
  return v === undefined || v === null ? '' : String(v);
}

// A reference into another file ("resources/apps/apps_list.yml", "https://…/common.yaml#/Error").
// Only the one text is at hand: those are not fetched, and the user is told which.
const outsideRef = (v: unknown): string | undefined => (isObj(v) && typeof v.$ref === 'string' && !v.$ref.startsWith('#') ? v.$ref : undefined);

/** The first reference into another file in what makes an operation's request (not its replies). */
function firstOutsideRef(doc: Obj, v: unknown, seen = new Set<unknown>()): string | undefined {
  if (v === null || typeof v !== 'object' || seen.has(v)) return undefined;
  seen.add(v);
  const out = outsideRef(v);
  if (out) return out;
  // A local reference is followed to where it ends, which may be a reference out.
  if (isObj(v) && typeof v.$ref === 'string') return firstOutsideRef(doc, deref(doc, v), seen);
  for (const [k, x] of Object.entries(v)) {
    if (k === 'responses' || k === 'examples' || k === 'example') continue;
    const r = firstOutsideRef(doc, x, seen);
    if (r) return r;
  }
  return undefined;
}

function outsideNote(doc: Obj, operations: Operation[]): string {
  const paths = isObj(doc.paths) ? doc.paths : {};
  let ops = 0;
  let firstOp = '';
  let items = 0;
  let firstItem = '';
  for (const raw of Object.values(paths)) {
    const item = deref(doc, raw);
    const whole = outsideRef(item);
    if (whole) {
      items += 1;
      firstItem ||= whole;
    }
  }
  for (const o of operations) {
    const ref = firstOutsideRef(doc, { op: o.op, shared: o.item.parameters });
    if (ref) {
      ops += 1;
      firstOp ||= ref;
    }
  }
  const said: string[] = [];
  if (ops > 0)
    said.push(
      ops === 1
        ? `1 operation refers to another file (${firstOp}), which is not read: its name, parameters and body may be missing.`
        : `${ops} operations refer to other files (such as ${firstOp}), which are not read: their names, parameters and bodies may be missing.`,
    );
  if (items > 0) said.push(items === 1 ? `1 path is in another file (${firstItem}) and is left out.` : `${items} paths are in other files (such as ${firstItem}) and are left out.`);
  if (said.length === 0) return '';
  said.push('Import a document with everything in one file to have them.');
  return said.join(' ');
}

interface Operation {
  method: string;
  path: string;
  /** The path item the operation stands in. */
  item: Obj;
  op: Obj;
  params: Obj[];
}

function operations(doc: Obj): Operation[] {
  const out: Operation[] = [];
  const paths = isObj(doc.paths) ? doc.paths : {};
  for (const [path, raw] of Object.entries(paths)) {
    const item = deref(doc, raw);
    if (!isObj(item)) continue;
    const shared = arr(item.parameters).map((p) => deref(doc, p)).filter(isObj);
    for (const m of METHODS) {
      const op = item[m];
      if (!isObj(op)) continue;
      const own = arr(op.parameters).map((p) => deref(doc, p)).filter(isObj);
      // An operation's parameter replaces a path-level one of the same name and place.
      const params = [...shared.filter((s) => !own.some((o) => o.name === s.name && o.in === s.in)), ...own];
      out.push({ method: m.toUpperCase(), path, item, op, params });
    }
  }
  return out;
}

function securityHeaders(doc: Obj, op: Obj, schemes: unknown): [string, string][] {
  const req = Array.isArray(op.security) ? op.security : Array.isArray(doc.security) ? doc.security : [];
  const first = req.find(isObj);
  if (!isObj(first) || !isObj(schemes)) return [];
  const out: [string, string][] = [];
  for (const name of Object.keys(first)) {
    const s = deref(doc, schemes[name]);
    if (!isObj(s)) continue;
    const scheme = String(s.scheme ?? '').toLowerCase();
    if ((s.type === 'http' && scheme === 'bearer') || s.type === 'oauth2' || s.type === 'openIdConnect') out.push(['Authorization', 'Bearer ']);
    else if ((s.type === 'http' && scheme === 'basic') || s.type === 'basic') out.push(['Authorization', 'Basic ']);
    else if (s.type === 'apiKey' && s.in === 'header' && typeof s.name === 'string') out.push([s.name, '']);
    else if (s.type === 'apiKey' && s.in === 'cookie' && typeof s.name === 'string') addHeaders(out, [['Cookie', `${s.name}=`]]);
  }
  return out;
}

function withQuery(url: string, params: Obj[], doc: Obj): string {
  const q: string[] = [];
  for (const p of params) {
    if (p.in !== 'query') continue;
    const name = encodeURIComponent(String(p.name));
    const list = arrayValues(doc, p);
    if (list === null) {
      if (p.required === true || paramValue(doc, p) !== '') q.push(`${name}=${encodeURIComponent(paramValue(doc, p))}`);
      continue;
    }
    if (list.length === 0) {
      if (p.required === true) q.push(`${name}=`);
      continue;
    }
    const values = list.map((v) => encodeURIComponent(v === null || typeof v !== 'object' ? String(v ?? '') : JSON.stringify(v)));
    const sep = arraySeparator(doc, p);
    if (sep === null) for (const v of values) q.push(`${name}=${v}`);
    else q.push(`${name}=${values.join(sep)}`);
  }
  return q.length > 0 ? `${url}?${q.join('&')}` : url;
}

/** An array parameter's values (its own example or default, else one from its items); null for one that is no array. */
function arrayValues(doc: Obj, p: Obj): unknown[] | null {
  // Swagger 2 describes the parameter on itself, OpenAPI 3 in its schema.
  const schema = isObj(p.schema) ? deref(doc, p.schema) : p;
  if (!isObj(schema) || schema.type !== 'array') return null;
  const given = p.example ?? schema.example ?? schema.default ?? (p !== schema ? p.default : undefined);
  if (given !== undefined && given !== null) return Array.isArray(given) ? given : [given];
  const items = deref(doc, schema.items);
  if (!isObj(items)) return [];
  const one = items.example ?? items.default ?? arr(items.enum)[0];
  return one === undefined || one === null ? [] : [one];
}

// How an array goes in the query: one field per value (null), or the values joined by a separator.
function arraySeparator(doc: Obj, p: Obj): string | null {
  if (!isObj(p.schema)) {
    const format = str(p.collectionFormat) ?? 'csv';
    return format === 'multi' ? null : ({ ssv: '%20', tsv: '%09', pipes: '|' } as Record<string, string>)[format] ?? ',';
  }
  const style = str(p.style) ?? 'form';
  if (style === 'spaceDelimited') return '%20';
  if (style === 'pipeDelimited') return '|';
  // form: one field per value unless explode is turned off.
  return p.explode === false ? ',' : null;
}

function endpoint(n: number, o: Operation, url: string, headers: [string, string][], body: string | undefined): Endpoint {
  const tag = str(arr(o.op.tags)[0]);
  return {
    id: `e${n}`,
    method: o.method,
    name: str(o.op.summary) || str(o.op.operationId) || `${o.method} ${o.path}`,
    url,
    headers,
    ...(body !== undefined ? { body } : {}),
    ...(tag ? { tag } : {}),
  };
}

function headerParams(doc: Obj, params: Obj[]): [string, string][] {
  const out: [string, string][] = params.filter((p) => p.in === 'header' && typeof p.name === 'string').map((p) => [String(p.name), paramValue(doc, p)]);
  for (const p of params) if (p.in === 'cookie' && typeof p.name === 'string') addHeaders(out, [['Cookie', `${p.name}=${paramValue(doc, p)}`]]);
  return out;
}

// A header already there wins, except cookies: each is one more pair in the one Cookie header.
function addHeaders(into: [string, string][], more: [string, string][]) {
  for (const h of more) {
    const at = into.findIndex(([k]) => k.toLowerCase() === h[0].toLowerCase());
    if (at < 0) into.push(h);
    else if (h[0].toLowerCase() === 'cookie') into[at] = [into[at][0], `${into[at][1]}; ${h[1]}`];
  }
}

function serverUrl(servers: unknown): string | undefined {
  const server = arr(servers).find(isObj);
  if (!server) return undefined;
  let base = str(server.url) ?? '';
  if (isObj(server.variables))
    for (const [k, v] of Object.entries(server.variables)) base = base.split(`{${k}}`).join(isObj(v) ? String(v.default ?? '') : '');
  return base;
}

function parseUrl(s: string | undefined): URL | null {
  if (!s) return null;
  try {
    return new URL(s);
  } catch {
    return null;
  }
}

// A server address without a scheme (/api/v3, none at all) is relative to where the document is served.
function againstDocument(base: string, from: URL | null): string {
  if (!from || /^[a-z][a-z0-9+.-]*:/i.test(base) || base.includes('{')) return base;
  try {
    return new URL(base === '' ? '/' : base, from).href.replace(/\/+$/, '');
  } catch {
    return base;
  }
}

function fromOpenApi(doc: Obj, ops: Operation[], from: URL | null): Endpoint[] {
  const schemes = isObj(doc.components) ? doc.components.securitySchemes : undefined;
  return ops.map((o, i) => {
    // An operation's or a path's own servers (an upload host, say) stand before the document's.
    const base = againstDocument(serverUrl(o.op.servers) ?? serverUrl(o.item.servers) ?? serverUrl(doc.servers) ?? '', from);
    const headers = headerParams(doc, o.params);
    let body: string | undefined;
    const rb = deref(doc, o.op.requestBody);
    if (isObj(rb) && isObj(rb.content)) {
      const types = Object.keys(rb.content);
      const type = types.find((t) => t.includes('json')) ?? types[0];
      const media = type ? rb.content[type] : undefined;
      if (isObj(media)) {
        const firstExample = isObj(media.examples) ? deref(doc, Object.values(media.examples)[0]) : undefined;
        const value = media.example ?? (isObj(firstExample) ? firstExample.value : undefined) ?? exampleOf(doc, media.schema);
        if (type) {
          const made = bodyFor(type, value);
          body = made.body;
          addHeaders(headers, [['Content-Type', made.type]]);
        }
      }
    }
    addHeaders(headers, securityHeaders(doc, o.op, schemes));
    return endpoint(i + 1, o, withQuery(joinUrl(base, requestPath(o.path)), o.params, doc), headers, body);
  });
}

function fromSwagger(doc: Obj, ops: Operation[], from: URL | null): Endpoint[] {
  // Without a host or schemes, those the document was served from.
  const host = str(doc.host) ?? from?.host;
  const scheme = str(arr(doc.schemes)[0]) ?? from?.protocol.replace(/:$/, '') ?? 'https';
  const base = `${host ? `${scheme}://${host}` : ''}${str(doc.basePath) ?? ''}`;
  return ops.map((o, i) => {
    const headers = headerParams(doc, o.params);
    let body: string | undefined;
    const consumes = arr(o.op.consumes ?? doc.consumes).map(String);
    const bodyParam = o.params.find((p) => p.in === 'body');
    const formParams = o.params.filter((p) => p.in === 'formData' && typeof p.name === 'string');
    if (bodyParam) {
      const made = bodyFor(consumes.find((c) => c.includes('json')) ?? consumes[0] ?? 'application/json', exampleOf(doc, bodyParam.schema));
      body = made.body;
      addHeaders(headers, [['Content-Type', made.type]]);
    } else if (formParams.length > 0) {
      // Form fields: url-encoded unless only multipart is accepted (a file field needs it).
      const multi = formParams.some((p) => p.type === 'file') || (consumes.length > 0 && !consumes.some((c) => c.startsWith(FORM)));
      const fields = formParams.map((p): [string, string] => [String(p.name), p.type === 'file' ? '' : formValue(doc, p)]);
      const made = multi ? multipart(formParams.map((p, k) => ({ name: fields[k][0], value: fields[k][1], ...(p.type === 'file' ? { file: 'file' } : {}) }))) : { body: formEncode(fields), type: FORM };
      body = made.body;
      addHeaders(headers, [['Content-Type', made.type]]);
    }
    addHeaders(headers, securityHeaders(doc, o.op, doc.securityDefinitions));
    return endpoint(i + 1, o, withQuery(joinUrl(base, requestPath(o.path)), o.params, doc), headers, body);
  });
}

// A Swagger form field carries its schema on itself.
function formValue(doc: Obj, p: Obj): string {
  const v = exampleOf(doc, p);
  return v === null || v === undefined ? '' : typeof v === 'object' ? JSON.stringify(v) : String(v);
}

// Some documents tell two operations on one path apart by a fragment (/files/{id}#get_shared_link);
// a fragment is never sent, and a query put after it would not be either.
function requestPath(path: string): string {
  const at = path.indexOf('#');
  return at < 0 ? path : path.slice(0, at);
}

function joinUrl(base: string, path: string): string {
  if (base === '') return path;
  return base.replace(/\/+$/, '') + '/' + path.replace(/^\/+/, '');
}

// ---- Showing them -------------------------------------------------------------------------------

// Names of headers, variables and fields that hold a credential: X-Api-Key, the pet store's api_key,
// client_secret, access_token, password, apikey, token.
const CREDENTIAL_NAME = /(^|[-_.\s])(key|apikey|token|secret|password|passwd)$/i;

/** Header names whose values are credentials: masked until revealed, never sent to a model. */
export function isCredentialHeader(name: string): boolean {
  const n = name.trim().toLowerCase();
  return n === 'authorization' || n === 'proxy-authorization' || n === 'cookie' || CREDENTIAL_NAME.test(n);
}

/** The group an endpoint is listed under: its folder or tag, else the first meaningful segment of its path. */
export function groupOf(e: Endpoint): string {
  if (e.tag) return e.tag;
  const path = e.url.replace(/^[a-z][a-z0-9+.-]*:\/\/[^/]*/i, '').split(/[?#]/)[0];
  const seg = path.split('/').find((s) => s !== '' && s.toLowerCase() !== 'api' && !/^v\d+$/i.test(s) && !s.startsWith('{{'));
  return seg ? `/${seg}` : '/';
}

/** Endpoints by group, groups in order of their first endpoint. */
export function grouped(list: readonly Endpoint[]): [string, Endpoint[]][] {
  const groups = new Map<string, Endpoint[]>();
  for (const e of list) {
    const g = groupOf(e);
    const into = groups.get(g);
    if (into) into.push(e);
    else groups.set(g, [e]);
  }
  return [...groups];
}

/** The backend file's text, as the worker and the next visit read it. */
export function backendFile(endpoints: readonly Endpoint[], summary: string, kind: Kind | '', savedAt: number): string {
  return JSON.stringify({ endpoints, summary, kind, savedAt });
}

/** A stored backend file read back; null when it holds nothing usable. */
export function readBackendFile(text: string | null): { endpoints: Endpoint[]; summary: string; kind: Kind | '' } | null {
  if (!text) return null;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObj(v)) return null;
  const endpoints: Endpoint[] = [];
  // Ids name endpoints in the list: a file edited by hand or merged by git may repeat one or leave
  // it out, and each such endpoint gets an id no other one has.
  const given = new Set(arr(v.endpoints).flatMap((e) => (isObj(e) && typeof e.id === 'string' ? [e.id] : [])));
  const taken = new Set<string>();
  let fresh = 0;
  const idOf = (id: string | undefined): string => {
    if (id !== undefined && !taken.has(id)) return id;
    let made: string;
    do made = `e${++fresh}`;
    while (given.has(made) || taken.has(made));
    return made;
  };
  for (const e of arr(v.endpoints)) {
    if (!isObj(e)) continue;
    const headers = arr(e.headers).filter((h): h is [string, string] => Array.isArray(h) && h.length === 2 && typeof h[0] === 'string' && typeof h[1] === 'string');
    const id = idOf(str(e.id));
    taken.add(id);
    endpoints.push({
      id,
      method: (str(e.method) ?? 'GET').toUpperCase(),
      name: str(e.name) ?? '',
      url: str(e.url) ?? str(e.path) ?? '',
      headers,
      ...(typeof e.body === 'string' ? { body: e.body } : {}),
      ...(typeof e.tag === 'string' ? { tag: e.tag } : {}),
    });
  }
  const kind = v.kind === 'Postman' || v.kind === 'OpenAPI' || v.kind === 'Swagger' ? v.kind : '';
  return { endpoints, summary: str(v.summary) ?? '', kind };
}

/**
 * The text a summary is asked from when the document itself is not at hand: the endpoints with
 * every credential header's value left out.
 */
export function specForSummary(endpoints: readonly Endpoint[]): string {
  return JSON.stringify(
    endpoints.map((e) => ({ ...e, headers: e.headers.map(([k, v]) => [k, isCredentialHeader(k) ? '' : v]) })),
    null,
    1,
  );
}


// Headers as one text keep their lines, a credential's value emptied.
function scrubHeaderLines(text: string): string {
  return text
    .split(/(\r?\n)/)
    .map((line) => {
      const at = line.indexOf(':');
      const name = line.slice(0, at).replace(/^\s*\/\//, '');
      return at > 0 && isCredentialHeader(name) ? `${line.slice(0, at)}:` : line;
    })
    .join('');
}

/**
 * An imported document made fit to send for a summary: the values of credential headers and of
 * Postman auth blocks are emptied, wherever they stand.
 */
export function scrubDocument(doc: unknown): unknown {
  const walk = (v: unknown, inAuth: boolean): unknown => {
    if (Array.isArray(v)) return v.map((x) => walk(x, inAuth));
    if (!isObj(v)) return v;
    const label = str(v.key) ?? str(v.name);
    const secret = label !== undefined && isCredentialHeader(label);
    const out: Obj = {};
    for (const [k, x] of Object.entries(v)) {
      const value = typeof x !== 'object' || x === null;
      // An auth block holds its settings as key/value pairs (2.1) or as named members (2.0).
      if (value && ((secret && (k === 'value' || k === 'example' || k === 'default')) || (inAuth && k !== 'key' && k !== 'type'))) out[k] = '';
      else if (typeof x === 'string' && (k === 'header' || k === 'headers')) out[k] = scrubHeaderLines(x);
      else out[k] = walk(x, inAuth || k === 'auth');
    }
    return out;
  };
  return walk(doc, false);
}
