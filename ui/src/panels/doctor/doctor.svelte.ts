// The doctor's results outlive the panel: the last run's checks, else the snapshot the program
// stored when it last probed the toolchain (after an import or an opening).
import { Action } from '../../lib/action.svelte';
import { invoke, type DoctorCheck } from '../../lib/native';
import { doctorRunning } from '../../lib/work.svelte';

export const SNAPSHOT_KEY = 'env.snapshot.v2';

export interface Shown {
  checks: DoctorCheck[];
  /** When these were found (unix seconds); null for a run of this session shown as it came. */
  capturedAt: number | null;
  fromSnapshot: boolean;
}

/** The stored snapshot as checks: a present tool is ok, a missing one failed. Null when unreadable. */
export function checksFromSnapshot(text: string | undefined): Shown | null {
  if (!text) return null;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (v === null || typeof v !== 'object') return null;
  const o = v as { tools?: unknown; captured_at?: unknown };
  if (!Array.isArray(o.tools) || typeof o.captured_at !== 'number') return null;
  const checks: DoctorCheck[] = [];
  for (const t of o.tools) {
    if (t === null || typeof t !== 'object') continue;
    const f = t as { name?: unknown; present?: unknown; version?: unknown; path?: unknown };
    if (typeof f.name !== 'string' || typeof f.present !== 'boolean') continue;
    checks.push({
      id: f.name,
      label: f.name,
      status: f.present ? 'ok' : 'fail',
      detail: f.present ? 'Found' : 'Not found',
      ...(typeof f.version === 'string' && f.version !== '' ? { version: f.version } : {}),
      ...(typeof f.path === 'string' && f.path !== '' ? { path: f.path } : {}),
    });
  }
  return { checks, capturedAt: o.captured_at, fromSnapshot: true };
}

export type Piece = { text: string } | { text: string; url: string };

// An address in a check's text: a URL, or a bare site name such as flutter.dev.
const ADDRESS = /\bhttps?:\/\/[^\s)]+|\b(?:[a-z0-9-]+\.)+(?:dev|com|org|io|net)(?:\/[^\s)]*)?/gi;

/** A check's detail cut into text and links to open in the browser. */
export function linkPieces(detail: string): Piece[] {
  const pieces: Piece[] = [];
  let at = 0;
  for (const m of detail.matchAll(ADDRESS)) {
    const i = m.index ?? 0;
    if (i > at) pieces.push({ text: detail.slice(at, i) });
    const text = m[0].replace(/[.,;:]+$/, '');
    pieces.push({ text, url: /^https?:/i.test(text) ? text : `https://${text}` });
    at = i + text.length;
  }
  if (at < detail.length) pieces.push({ text: detail.slice(at) });
  return pieces;
}

class DoctorStore {
  shown = $state<Shown | null>(null);
  /** The checks under way outlive the panel too: back on it, they still show as running. */
  readonly run = new Action();

  async runChecks(): Promise<void> {
    if (this.run.busy) return;
    doctorRunning.on = true;
    try {
      const result = await this.run.run(() => invoke('run_doctor'));
      if (result) this.shown = { checks: result, capturedAt: Math.floor(Date.now() / 1000), fromSnapshot: false };
    } finally {
      doctorRunning.on = false;
    }
  }
}

export const doctor = new DoctorStore();
