// The Backend panel's state, kept across visits: each project's endpoints as last read or imported,
// and the one request in the tester.
import { Action } from '../../lib/action.svelte';
import { reportUnsaved } from '../../lib/unload';
import { keepUnchanged } from '../../lib/relist';
import { readBackendFile, type Endpoint, type Kind } from './endpoints';

export interface TesterRequest {
  method: string;
  url: string;
  headers: { name: string; value: string }[];
  body: string;
}

class Tester {
  request = $state<TesterRequest>({ method: 'GET', url: '', headers: [], body: '' });

  load(e: Endpoint): void {
    this.request = { method: e.method, url: e.url, headers: e.headers.map(([name, value]) => ({ name, value })), body: e.body ?? '' };
  }
}

export const tester = new Tester();

export class ProjectBackend {
  loaded = $state(false);
  endpoints = $state.raw<Endpoint[]>([]);
  summary = $state('');
  kind = $state<Kind | ''>('');
  /** Where the last import came from ("pasted text" or the URL fetched). */
  source = $state('');
  /** What the last import could not read (references into other files); not stored. */
  note = $state('');
  dirty = $state(false);
  /** The file's text as last read or saved here; undefined before the first read. */
  savedText: string | null | undefined = undefined;
  /** The document last imported, credentials emptied, for a summary; not stored. */
  spec: string | null = null;
  // Each project's own: a fetch or a summary still running for one project neither spins nor fails
  // in another.
  readonly importing = new Action();
  readonly fetching = new Action();
  readonly save = new Action();
  readonly summarize = new Action();
}

export const UNREADABLE_FILE =
  'The saved file .zorv/backend.json could not be read (it is not the JSON this panel writes). Mend it by hand, or import a document and save to replace it.';

/** Takes the saved file as read (null: there is none); a file that cannot be read is said to be so, not shown as empty. */
export function takeSaved(b: ProjectBackend, text: string | null): void {
  b.loaded = true;
  b.savedText = text;
  const read = readBackendFile(text);
  if (!read) {
    if (text !== null && text.trim() !== '') b.note = UNREADABLE_FILE;
    return;
  }
  b.endpoints = read.endpoints;
  b.summary = read.summary;
  b.kind = read.kind;
  b.source = 'the saved file';
}

/**
 * The saved file read again, as another program or an agent task may have written it: an import not
 * saved yet stays, and a file as it was read changes nothing. Endpoints unchanged stay the objects
 * they were, so their rows do not start over. Whether anything was taken.
 */
export function followSaved(b: ProjectBackend, text: string | null): boolean {
  if (!b.loaded || b.dirty || text === b.savedText) return false;
  const before = b.endpoints;
  b.note = '';
  b.endpoints = [];
  b.summary = '';
  b.kind = '';
  takeSaved(b, text);
  b.endpoints = keepUnchanged(before, b.endpoints, (e) => e.id);
  return true;
}

const byPath = new Map<string, ProjectBackend>();

export function backendOf(path: string): ProjectBackend {
  let b = byPath.get(path);
  if (!b) {
    b = new ProjectBackend();
    byPath.set(path, b);
  }
  return b;
}

// The panel keeps an import while the user is elsewhere; closing the window would lose it.
reportUnsaved(() =>
  [...byPath.values()].some((b) => b.dirty) ? 'The Backend panel has changes that are not saved yet.' : '',
);
