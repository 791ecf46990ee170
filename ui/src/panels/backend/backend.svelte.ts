// The Backend panel's state, kept across visits: each project's endpoints as last read or imported,
// and the one request in the tester.
import { Action } from '../../lib/action.svelte';
import { reportUnsaved } from '../../lib/unload';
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
