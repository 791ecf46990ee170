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

export function endpointsOf(doc: unknown): Imported {
  if (!isObj(doc)) throw NOT_A_DOCUMENT;
  if (typeof doc.openapi === 'string' && doc.openapi.startsWith('3')) return { kind: 'OpenAPI', endpoints: fromOpenApi(doc) };
  if (String(doc.swagger ?? '').startsWith('2')) return { kind: 'Swagger', endpoints: fromSwagger(doc) };
  if (Array.isArray(doc.item)) return { kind: 'Postman', endpoints: fromPostman(doc) };
  throw NOT_A_DOCUMENT;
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
      for (const h of arr(r.header)) {
        if (!isObj(h) || h.disabled === true || typeof h.key !== 'string') continue;
        headers.push([h.key, fill(String(h.value ?? ''))]);
      }
      const authHeader = postmanAuth(r.auth ?? inherited, fill);
      if (authHeader && !headers.some(([k]) => k.toLowerCase() === authHeader[0].toLowerCase())) headers.push(authHeader);
      const body = postmanBody(r.body, fill);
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

function postmanUrl(u: unknown): string {
  if (typeof u === 'string') return u;
  if (!isObj(u)) return '';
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
  const values = (list: unknown) => {
    const m = new Map<string, string>();
    for (const e of arr(list)) if (isObj(e) && typeof e.key === 'string') m.set(e.key, fill(String(e.value ?? '')));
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

function postmanBody(body: unknown, fill: (s: string) => string): string | undefined {
  if (!isObj(body)) return undefined;
  if (body.mode === 'raw' && typeof body.raw === 'string') return body.raw === '' ? undefined : fill(body.raw);
  if (body.mode === 'urlencoded') {
    const pairs = arr(body.urlencoded).filter((p): p is Obj => isObj(p) && p.disabled !== true);
    return pairs.map((p) => `${encodeURIComponent(String(p.key ?? ''))}=${encodeURIComponent(fill(String(p.value ?? '')))}`).join('&') || undefined;
  }
  if (body.mode === 'graphql' && isObj(body.graphql)) {
    const g = body.graphql;
    let variables: unknown = {};
    try {
      variables = typeof g.variables === 'string' && g.variables.trim() !== '' ? JSON.parse(g.variables) : {};
    } catch {
      variables = {};
    }
    return JSON.stringify({ query: str(g.query) ?? '', variables });
  }
  return undefined;
}

function base64(s: string): string {
  const bytes = new TextEncoder().encode(s);
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin);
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

interface Operation {
  method: string;
  path: string;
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
      out.push({ method: m.toUpperCase(), path, op, params });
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
  }
  return out;
}

function withQuery(url: string, params: Obj[], doc: Obj): string {
  const q = params
    .filter((p) => p.in === 'query' && (p.required === true || paramValue(doc, p) !== ''))
    .map((p) => `${encodeURIComponent(String(p.name))}=${encodeURIComponent(paramValue(doc, p))}`);
  return q.length > 0 ? `${url}?${q.join('&')}` : url;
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
  return params.filter((p) => p.in === 'header' && typeof p.name === 'string').map((p) => [String(p.name), paramValue(doc, p)]);
}

function addHeaders(into: [string, string][], more: [string, string][]) {
  for (const h of more) if (!into.some(([k]) => k.toLowerCase() === h[0].toLowerCase())) into.push(h);
}

function fromOpenApi(doc: Obj): Endpoint[] {
  const server = arr(doc.servers).find(isObj);
  let base = server ? (str(server.url) ?? '') : '';
  if (server && isObj(server.variables))
    for (const [k, v] of Object.entries(server.variables)) base = base.split(`{${k}}`).join(isObj(v) ? String(v.default ?? '') : '');
  const schemes = isObj(doc.components) ? doc.components.securitySchemes : undefined;
  return operations(doc).map((o, i) => {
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
        if (value !== undefined && value !== null) body = typeof value === 'string' ? value : JSON.stringify(value, null, 2);
        if (type) addHeaders(headers, [['Content-Type', type]]);
      }
    }
    addHeaders(headers, securityHeaders(doc, o.op, schemes));
    return endpoint(i + 1, o, withQuery(joinUrl(base, o.path), o.params, doc), headers, body);
  });
}

function fromSwagger(doc: Obj): Endpoint[] {
  const host = str(doc.host);
  const scheme = str(arr(doc.schemes)[0]) ?? 'https';
  const base = `${host ? `${scheme}://${host}` : ''}${str(doc.basePath) ?? ''}`;
  return operations(doc).map((o, i) => {
    const headers = headerParams(doc, o.params);
    let body: string | undefined;
    const bodyParam = o.params.find((p) => p.in === 'body');
    if (bodyParam) {
      const value = exampleOf(doc, bodyParam.schema);
      if (value !== null) body = typeof value === 'string' ? value : JSON.stringify(value, null, 2);
      const consumes = arr(o.op.consumes ?? doc.consumes).map(String);
      addHeaders(headers, [['Content-Type', consumes.find((c) => c.includes('json')) ?? consumes[0] ?? 'application/json']]);
    }
    addHeaders(headers, securityHeaders(doc, o.op, doc.securityDefinitions));
    return endpoint(i + 1, o, withQuery(joinUrl(base, o.path), o.params, doc), headers, body);
  });
}

function joinUrl(base: string, path: string): string {
  if (base === '') return path;
  return base.replace(/\/+$/, '') + '/' + path.replace(/^\/+/, '');
}

// ---- Showing them -------------------------------------------------------------------------------

/** Header names whose values are credentials: masked until revealed, never sent to a model. */
export function isCredentialHeader(name: string): boolean {
  const n = name.trim().toLowerCase();
  return n === 'authorization' || n === 'proxy-authorization' || n === 'cookie' || /-(key|token|secret)$/.test(n);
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
  for (const e of arr(v.endpoints)) {
    if (!isObj(e)) continue;
    const headers = arr(e.headers).filter((h): h is [string, string] => Array.isArray(h) && h.length === 2 && typeof h[0] === 'string' && typeof h[1] === 'string');
    endpoints.push({
      id: str(e.id) ?? `e${endpoints.length + 1}`,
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

/**
 * An imported document made fit to send for a summary: the values of credential headers and of
 * Postman auth blocks are emptied, wherever they stand.
 */
export function scrubDocument(doc: unknown): unknown {
  const walk = (v: unknown, inAuth: boolean): unknown => {
    if (Array.isArray(v)) return v.map((x) => walk(x, inAuth));
    if (!isObj(v)) return v;
    const label = str(v.key) ?? str(v.name);
    const secret = inAuth || (label !== undefined && isCredentialHeader(label));
    const out: Obj = {};
    for (const [k, x] of Object.entries(v)) {
      if (secret && (k === 'value' || k === 'example' || k === 'default') && typeof x !== 'object') out[k] = '';
      else out[k] = walk(x, inAuth || k === 'auth');
    }
    return out;
  };
  return walk(doc, false);
}
